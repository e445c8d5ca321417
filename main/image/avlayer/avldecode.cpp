#include "image/avlayer/avldecode.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "image/avlayer/avlffmpeg_pvt.h"
#include "image/avlayer/avlrows.h"

void AvlQuietLogs() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// ---- pixel buffers --------------------------------------------------------

int AvlPixelBuffer::BytesPerPixel(uint32_t pixelFormat) {
  switch (pixelFormat) {
    case kAvlPixel32ARGB:
      return 4;
    case kAvlPixel64RGBALE:
    case kAvlPixel64ARGBBE:
      return 8;
    default:
      return 0;
  }
}

// Pixel blocks of the last sizes used are kept for the next frames: a new
// block of a frame's size would be fresh pages from the system each time
// (page faults cost a quarter of a 640 x 360 decode here).
namespace {
struct BlockPool {
  std::mutex mutex;
  std::vector<std::pair<size_t, void*>> blocks;  // at most kKept
  static constexpr size_t kKept = 24;
};
BlockPool& Pool() {
  static BlockPool* pool = new BlockPool;  // lives to the end of the process
  return *pool;
}
void* TakeBlock(size_t size) {
  {
    BlockPool& p = Pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    for (size_t k = p.blocks.size(); k-- > 0;) {
      if (p.blocks[k].first != size) continue;
      void* mem = p.blocks[k].second;
      p.blocks.erase(p.blocks.begin() + static_cast<std::ptrdiff_t>(k));
      return mem;
    }
  }
  void* mem = nullptr;
  return posix_memalign(&mem, 64, size) == 0 ? mem : nullptr;
}
void GiveBlock(size_t size, void* mem) {
  BlockPool& p = Pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (p.blocks.size() == BlockPool::kKept) {
    std::free(p.blocks.front().second);
    p.blocks.erase(p.blocks.begin());
  }
  p.blocks.emplace_back(size, mem);
}
}  // namespace

// The buffer without its pixel block; null for a size or format refused.
AvlPixelBuffer* AvlPixelBuffer::Shell(int width, int height, uint32_t pixelFormat) {
  int bpp = BytesPerPixel(pixelFormat);
  if (width <= 0 || height <= 0 || bpp == 0 || width > (1 << 16) || height > (1 << 16))
    return nullptr;
  AvlPixelBuffer* b = new AvlPixelBuffer;
  b->width = width;
  b->height = height;
  // Rows aligned to 64 bytes, as the platform's buffers are, so the
  // converters may write whole vectors.
  b->rowBytes = static_cast<int>((static_cast<size_t>(width) * bpp + 63) & ~size_t(63));
  b->format = pixelFormat;
  return b;
}

static size_t BlockSize(int rowBytes, int height) {
  return static_cast<size_t>(rowBytes) * height + 64;
}

AvlPixelBuffer* AvlPixelBuffer::Create(int width, int height, uint32_t pixelFormat) {
  AvlPixelBuffer* b = Shell(width, height, pixelFormat);
  if (!b) return nullptr;
  b->data = static_cast<uint8_t*>(TakeBlock(BlockSize(b->rowBytes, height)));
  if (!b->data) {
    delete b;
    return nullptr;
  }
  return b;
}

AvlPixelBuffer* AvlPixelBuffer::CreateDeferred(const AVFrame* frame, uint32_t pixelFormat,
                                               std::shared_ptr<AvlScalerPool> scalers) {
  AvlPixelBuffer* b = Shell(frame->width, frame->height, pixelFormat);
  if (!b) return nullptr;
  b->source = av_frame_clone(frame);
  if (!b->source) {
    delete b;
    return nullptr;
  }
  b->scalers = std::move(scalers);
  b->deferred.store(true, std::memory_order_release);
  return b;
}

void AvlPixelBuffer::Release() {
  if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

AvlPixelBuffer::~AvlPixelBuffer() {
  av_frame_free(&source);
  if (data) GiveBlock(BlockSize(rowBytes, height), data);
}

// ---- conversion ---------------------------------------------------------

static bool IsFullRangeFormat(int f) {
  return f == AV_PIX_FMT_YUVJ420P || f == AV_PIX_FMT_YUVJ422P || f == AV_PIX_FMT_YUVJ444P ||
         f == AV_PIX_FMT_YUVJ440P || f == AV_PIX_FMT_YUVJ411P;
}

// 10-bit planar Y'CbCr (ProRes) to 16-bit A, R, G, B big-endian: the
// scaler's path for it is generic C that looks the output format up for
// every sample, and its R, G, B, A order would need a second pass.
// False, writing nothing, for a frame of another layout.
static bool ConvertYuv10ToArgb64BE(const AVFrame* frame, uint8_t* pixels, int rowBytes) {
  int shift;
  bool alpha;
  switch (frame->format) {
    case AV_PIX_FMT_YUV422P10LE:
      shift = 1, alpha = false;
      break;
    case AV_PIX_FMT_YUVA422P10LE:
      shift = 1, alpha = true;
      break;
    case AV_PIX_FMT_YUV444P10LE:
      shift = 0, alpha = false;
      break;
    case AV_PIX_FMT_YUVA444P10LE:
      shift = 0, alpha = true;
      break;
    default:
      return false;
  }
  const bool full = frame->color_range == AVCOL_RANGE_JPEG;
  const int matrix = frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame->colorspace;
  const AvlYuvMatrix m = AvlMatrixOf10Bit(sws_getCoefficients(matrix), full);
  auto plane = [frame](int k, int y) {
    return reinterpret_cast<const uint16_t*>(frame->data[k] + static_cast<ptrdiff_t>(frame->linesize[k]) * y);
  };
  for (int y = 0; y < frame->height; ++y) {
    AvlYuvRow row{plane(0, y), plane(1, y), plane(2, y), alpha ? plane(3, y) : nullptr, shift};
    AvlYuv10ToArgb64BE(row, frame->width, m, pixels + static_cast<size_t>(y) * rowBytes);
  }
  return true;
}

// The frame into pixels of its size in the pixel format, rows `rowBytes`
// apart.
static bool ConvertInto(const AVFrame* frame, uint32_t pixelFormat, uint8_t* pixels, int rowBytes,
                        SwsContext** cache) {
  if (pixelFormat == kAvlPixel64ARGBBE && ConvertYuv10ToArgb64BE(frame, pixels, rowBytes))
    return true;
  SwsContext* before = *cache;
  AVPixelFormat dst;
  switch (pixelFormat) {
    case kAvlPixel32ARGB:
      dst = AV_PIX_FMT_ARGB;
      break;
    case kAvlPixel64RGBALE:
      dst = AV_PIX_FMT_RGBA64LE;
      break;
    case kAvlPixel64ARGBBE:
      dst = AV_PIX_FMT_RGBA64BE;
      break;  // then rotated
    default:
      return false;
  }
  AVPixelFormat src = static_cast<AVPixelFormat>(frame->format);
  *cache = sws_getCachedContext(*cache, frame->width, frame->height, src, frame->width,
                                frame->height, dst, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!*cache) return false;
  // The frame's own matrix and range, as the movie tags them; untagged
  // frames get the scaler's default (ITU-R 601).
  // (Set again only when the scaler or the frame's colour changed: setting
  // them rebuilds the scaler's tables.)
  if (!(av_pix_fmt_desc_get(src)->flags & AV_PIX_FMT_FLAG_RGB)) {
    int srcRange = frame->color_range == AVCOL_RANGE_JPEG || IsFullRangeFormat(src);
    int matrix = frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame->colorspace;
    int *inv, *table, curSrcRange, curDstRange, brightness, contrast, saturation;
    bool same = *cache == before &&
                sws_getColorspaceDetails(*cache, &inv, &curSrcRange, &table, &curDstRange,
                                         &brightness, &contrast, &saturation) >= 0 &&
                std::memcmp(inv, sws_getCoefficients(matrix), 4 * sizeof(int)) == 0 &&
                curSrcRange == srcRange && curDstRange == 1;
    if (!same)
      sws_setColorspaceDetails(*cache, sws_getCoefficients(matrix), srcRange,
                               sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  }
  uint8_t* dstData[4] = {pixels, nullptr, nullptr, nullptr};
  int dstStride[4] = {rowBytes, 0, 0, 0};
  if (sws_scale(*cache, frame->data, frame->linesize, 0, frame->height, dstData, dstStride) !=
      frame->height)
    return false;
  if (pixelFormat == kAvlPixel64ARGBBE) {
    // R, G, B, A to A, R, G, B, each sample staying big-endian.
    for (int y = 0; y < frame->height; ++y) {
      uint8_t* p = pixels + static_cast<size_t>(y) * rowBytes;
      for (int x = 0; x < frame->width; ++x, p += 8) {
        uint8_t a0 = p[6], a1 = p[7];
        std::memmove(p + 2, p, 6);
        p[0] = a0;
        p[1] = a1;
      }
    }
  }
  return true;
}

AvlPixelBuffer* AvlConvertFrame(const AVFrame* frame, uint32_t pixelFormat, SwsContext** cache) {
  AvlPixelBuffer* out = AvlPixelBuffer::Create(frame->width, frame->height, pixelFormat);
  if (out && !ConvertInto(frame, pixelFormat, out->BaseAddress(), out->BytesPerRow(), cache)) {
    out->Release();
    return nullptr;
  }
  return out;
}

// Scalers for the conversions of one decoder's frames, one per conversion
// running at a time; kept for the next frames, as making one builds its
// tables afresh.
class AvlScalerPool {
 public:
  ~AvlScalerPool() {
    for (SwsContext* s : idle) sws_freeContext(s);
  }
  SwsContext* Take() {
    std::lock_guard<std::mutex> lock(mutex);
    if (idle.empty()) return nullptr;
    SwsContext* s = idle.back();
    idle.pop_back();
    return s;
  }
  void Give(SwsContext* s) {
    if (!s) return;
    std::lock_guard<std::mutex> lock(mutex);
    idle.push_back(s);
  }

 private:
  std::mutex mutex;
  std::vector<SwsContext*> idle;
};

uint8_t* AvlPixelBuffer::MakePixels() {
  std::lock_guard<std::mutex> lock(making);
  if (!deferred.load(std::memory_order_relaxed)) return data;
  data = static_cast<uint8_t*>(TakeBlock(BlockSize(rowBytes, height)));
  SwsContext* sws = scalers->Take();
  if (data && !ConvertInto(source, format, data, rowBytes, &sws)) {
    GiveBlock(BlockSize(rowBytes, height), data);
    data = nullptr;
  }
  scalers->Give(sws);
  scalers.reset();
  av_frame_free(&source);
  deferred.store(false, std::memory_order_release);
  return data;
}

// ---- decoders -----------------------------------------------------------

AVCodecContext* AvlOpenDecoder(const AvlFormatDesc& format, AVRational timeBase, int threads) {
  if (!format.params) return nullptr;
  const AVCodec* codec = avcodec_find_decoder(format.params->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return nullptr;
  if (avcodec_parameters_to_context(ctx, format.params.get()) < 0) {
    avcodec_free_context(&ctx);
    return nullptr;
  }
  ctx->pkt_timebase = timeBase;
  ctx->thread_count = threads;
  if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
  return ctx;
}

struct AvlDecompressionSession::Impl {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;
  std::shared_ptr<AvlScalerPool> scalers = std::make_shared<AvlScalerPool>();
  int32_t timescale = 0;
  bool flushing = false;  // the end of the samples was sent
  ~Impl() {
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
  }
};

int AvlDecompressionSession::Create(const AvlFormatDesc& format, uint32_t pixelFormat,
                                    AvlHardware hardware,
                                    std::unique_ptr<AvlDecompressionSession>* out) {
  AvlQuietLogs();
  if (AvlPixelBuffer::BytesPerPixel(pixelFormat) == 0) return kAvlErrParam;
  if (hardware == AvlHardware::kRequired) return kAvlErrNoDecoder;
  if (format.timescale <= 0) return kAvlErrParam;
  std::unique_ptr<AvlDecompressionSession> s(new AvlDecompressionSession);
  s->impl = std::make_unique<Impl>();
  s->impl->timescale = format.timescale;
  s->impl->ctx = AvlOpenDecoder(format, AVRational{1, format.timescale}, 0);
  s->impl->frame = av_frame_alloc();
  if (!s->impl->ctx || !s->impl->frame) return kAvlErrNoDecoder;
  s->pixelFormat = pixelFormat;
  *out = std::move(s);
  return 0;
}

AvlDecompressionSession::~AvlDecompressionSession() = default;

// The frame just received to the handler, converted when its pixels are
// first asked for.
void AvlDecompressionSession::Deliver(const OutputHandler& handler) {
  int64_t ts = impl->frame->pts != AV_NOPTS_VALUE ? impl->frame->pts : impl->frame->best_effort_timestamp;
  AvlTime t = ts == AV_NOPTS_VALUE ? AvlTime::Invalid() : AvlTime::Make(ts, impl->timescale);
  AvlPixelBuffer* buf = AvlPixelBuffer::CreateDeferred(impl->frame, pixelFormat, impl->scalers);
  av_frame_unref(impl->frame);
  handler(buf ? 0 : kAvlErrDecoderFailed, buf, t);
  if (buf) buf->Release();
}

// Hands every frame the decoder has ready to the handler.
int AvlDecompressionSession::Drain(const OutputHandler& handler) {
  for (;;) {
    int r = avcodec_receive_frame(impl->ctx, impl->frame);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
    if (r < 0) return kAvlErrDecoderFailed;
    Deliver(handler);
  }
}

int AvlDecompressionSession::DecodeFrame(const AvlSampleBuffer& sample,
                                         const OutputHandler& handler) {
  int r = avcodec_send_packet(impl->ctx, sample.packet);
  if (r == AVERROR(EAGAIN)) {
    // Output must be taken before more input fits.
    if (Drain(handler) != 0) return kAvlErrDecoderFailed;
    r = avcodec_send_packet(impl->ctx, sample.packet);
  }
  if (r < 0) {
    handler(kAvlErrBadData, nullptr, sample.presentationTime);
    return kAvlErrBadData;
  }
  return Drain(handler);
}

// A frame a call, so that a caller keeping a few decoded frames is not
// handed the decoder's whole backlog (a frame a thread) at once.
int AvlDecompressionSession::FlushNext(const OutputHandler& handler) {
  if (!impl->flushing) {
    avcodec_send_packet(impl->ctx, nullptr);
    impl->flushing = true;
  }
  if (avcodec_receive_frame(impl->ctx, impl->frame) < 0) {
    Reset();
    return 0;
  }
  Deliver(handler);
  return 1;
}

void AvlDecompressionSession::Reset() {
  avcodec_flush_buffers(impl->ctx);
  impl->flushing = false;
}
