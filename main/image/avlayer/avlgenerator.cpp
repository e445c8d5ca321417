/*
 * Decodes the frames of one track that lie exactly at requested times, on a single worker thread.
 * Callers append requests to a queue; Run takes them in order, has Generate find and convert the
 * frame, and passes the result to the request's handler. The mutex guards the queue, the
 * generation count and the stop flag. The demuxer and decoder need no lock: once Create has
 * started the thread, that thread alone uses them until the destructor has joined it.
 */
#include "image/avlayer/avlgenerator.h"

#include "core/base/threadstart.h"
#include "image/avlayer/avlffmpeg_pvt.h"

struct AvlAssetImageGenerator::Decoder {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  SwsContext* sws = nullptr;
  int stream = -1;
  AVRational timeBase{0, 1};
  int64_t lastPts = AV_NOPTS_VALUE;  // of the last frame decoded, stream ticks
  bool atEnd = false;
  ~Decoder() {
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    AvlCloseDemuxer(&fmt);
  }
};

std::unique_ptr<AvlAssetImageGenerator> AvlAssetImageGenerator::Create(const AvlAsset* asset,
                                                                       const AvlTrack* track) {
  if (!asset || !track) return nullptr;
  std::unique_ptr<AvlAssetImageGenerator> g(new AvlAssetImageGenerator);
  g->decoder = std::make_unique<Decoder>();
  Decoder& d = *g->decoder;
  d.fmt = asset->OpenDemuxer();
  if (!d.fmt || avformat_find_stream_info(d.fmt, nullptr) < 0) return nullptr;
  d.stream = track->StreamIndex();
  if (d.stream >= static_cast<int>(d.fmt->nb_streams)) return nullptr;
  // The demuxer may then skip the other streams' packets; Generate still checks each packet's
  // stream index.
  for (unsigned i = 0; i < d.fmt->nb_streams; ++i)
    if (static_cast<int>(i) != d.stream) d.fmt->streams[i]->discard = AVDISCARD_ALL;
  d.timeBase = d.fmt->streams[d.stream]->time_base;
  d.ctx = AvlOpenDecoder(track->FormatDescription(), d.timeBase, 0);
  d.frame = av_frame_alloc();
  d.pkt = av_packet_alloc();
  if (!d.ctx || !d.frame || !d.pkt) return nullptr;
  // Started last, because Run may use the decoder as soon as the thread exists.
  if (!StartThread("decoding a movie's frames", [gen = g.get()] { gen->Run(); }, &g->thread)) return nullptr;
  return g;
}

AvlAssetImageGenerator::~AvlAssetImageGenerator() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
    // Makes every queued request stale, so Run answers them as cancelled instead of decoding them.
    // Their handlers have all run by the time the join returns.
    ++generation;
  }
  wake.notify_all();
  if (thread.joinable()) thread.join();
}

void AvlAssetImageGenerator::GenerateImagesAsynchronously(const std::vector<AvlTime>& times,
                                                          const Handler& handler) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (const AvlTime& t : times) queue.push_back({t, handler, generation});
  }
  wake.notify_all();
}

void AvlAssetImageGenerator::CancelAllImageGeneration() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    ++generation;
  }
  wake.notify_all();
}

void AvlAssetImageGenerator::Run() {
  for (;;) {
    Request r;
    bool cancelled;
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [this] { return stopping || !queue.empty(); });
      // Stopping alone does not end the loop: the queue is emptied first, so each request gets its
      // answer.
      if (queue.empty()) return;
      r = std::move(queue.front());
      queue.pop_front();
      // Decided under the lock; a cancel arriving later no longer affects this request.
      cancelled = r.generation != generation;
    }
    // Handlers run without the queue lock, so they may ask for more.
    if (cancelled) {
      r.handler(r.time, nullptr, kCancelled);
      continue;
    }
    AvlPixelBuffer* image = Generate(r.time);
    r.handler(r.time, image, image ? kSucceeded : kFailed);
    if (image) image->Release();
  }
}

// Decodes up to the frame shown at t. Forward requests close ahead continue
// the decoder; others seek a second before t (the start when that lands
// too late) and decode on from there.
AvlPixelBuffer* AvlAssetImageGenerator::Generate(AvlTime t) {
  Decoder& d = *decoder;
  if (!t.IsValid() || d.timeBase.num <= 0) return nullptr;
  // Rounded to the nearest stream tick: 1001/24000 s in a 1/90000 time base is 3753.75, so 3754.
  int64_t target = av_rescale_q(t.value, AVRational{1, t.timescale}, d.timeBase);
  int64_t second = av_rescale_q(1, AVRational{1, 1}, d.timeBase);
  // With 90000 ticks a second, a target 90000 past the last frame decodes on, while one 180000
  // past it seeks. A repeat of the last time seeks too, as that frame is already behind the
  // decoder.
  bool ahead = d.lastPts != AV_NOPTS_VALUE && !d.atEnd && target > d.lastPts &&
               target - d.lastPts < 2 * second;
  // Attempt 0 decodes on without seeking, 1 seeks to a second before the target, 2 to the start.
  for (int attempt = ahead ? 0 : 1; attempt < 3; ++attempt) {
    if (attempt > 0) {
      int64_t to = attempt == 1 ? target - second : INT64_MIN / 2;
      if (av_seek_frame(d.fmt, d.stream, to, AVSEEK_FLAG_BACKWARD) < 0 && attempt == 1) continue;
      // Drops frames held from the old position and lets a drained decoder take packets again.
      avcodec_flush_buffers(d.ctx);
      d.lastPts = AV_NOPTS_VALUE;
      d.atEnd = false;
    }
    bool first = true, draining = false;
    for (;;) {
      int r = avcodec_receive_frame(d.ctx, d.frame);
      if (r == 0) {
        int64_t pts = d.frame->best_effort_timestamp;
        d.lastPts = pts;
        // Only the first frame after a seek can show that it landed too late. A later frame past
        // the target means the target falls between two frames, and seeking further back would not
        // help.
        bool overshot = first && attempt > 0 && pts > target;
        first = false;
        if (pts == target) {
          AvlPixelBuffer* img = AvlConvertFrame(d.frame, kAvlPixel32ARGB, &d.sws);
          av_frame_unref(d.frame);
          return img;
        }
        av_frame_unref(d.frame);
        if (pts > target) {
          if (overshot) break;  // the seek landed after it: from further back
          return nullptr;       // no frame at exactly t
        }
        continue;
      }
      if (r == AVERROR_EOF) {
        d.atEnd = true;
        return nullptr;
      }
      if (r != AVERROR(EAGAIN)) return nullptr;
      if (draining) {
        d.atEnd = true;
        return nullptr;
      }
      if (av_read_frame(d.fmt, d.pkt) < 0) {
        draining = true;
        // A null packet starts draining: the decoder gives up the frames it still holds, then
        // reports the end.
        avcodec_send_packet(d.ctx, nullptr);
        continue;
      }
      if (d.pkt->stream_index == d.stream) avcodec_send_packet(d.ctx, d.pkt);
      av_packet_unref(d.pkt);
    }
  }
  return nullptr;
}
