/*
 * Encodes packed ARGB frames through FFmpeg and muxes them into a MOV or MP4 file. A writer is
 * made with its container open, takes its metadata, then opens the encoder and writes the header;
 * each frame is copied into a padded source frame, converted to the encoder's format and sent, and
 * whatever packets come out go to the muxer. After the flush, finishing writes the trailer, closes
 * the file and only then adds the user data. The status guards this order: frames are taken only
 * while it is kWriting, and a failure moves it to kFailed with the reason in the error text.
 */
#include "image/avlayer/avlwriter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

#include "image/avlayer/avlffmpeg_pvt.h"
#include "image/avlayer/avludta.h"

// Atomic because the hook may be set on one thread while frames are encoded on another. It is
// compared with framesEncoded, which starts at 0 and only grows, so -1 matches no frame.
static std::atomic<int> failEncodingAt{-1};
void AvlFailEncodingAtFrame(int n) { failEncodingAt = n; }

namespace {

// One row of the table below, which is indexed directly by colourCode. The order of the rows is
// therefore their meaning, and StartWriting's two range checks (0..5) must change along with their
// number.
struct Colour {
  AVColorPrimaries primaries;
  AVColorTransferCharacteristic transfer;
  AVColorSpace matrix;
};
// The writer's colour codes 0..5.
const Colour kColours[] = {
    {AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709},
    {AVCOL_PRI_BT2020, AVCOL_TRC_BT709, AVCOL_SPC_BT2020_NCL},
    {AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084, AVCOL_SPC_BT2020_NCL},
    {AVCOL_PRI_BT2020, AVCOL_TRC_ARIB_STD_B67, AVCOL_SPC_BT2020_NCL},
    {AVCOL_PRI_SMPTE170M, AVCOL_TRC_BT709, AVCOL_SPC_SMPTE170M},
    {AVCOL_PRI_BT470BG, AVCOL_TRC_BT709, AVCOL_SPC_BT470BG},
};

// CanWrite and StartWriting both look the encoder up through this name, so the encoder that was
// checked is the one opened. kNone falls to the default, uncompressed video.
const char* EncoderName(AvlCodec c) {
  switch (c) {
    case AvlCodec::kH264:
      return "libx264";
    case AvlCodec::kHEVC:
      return "libx265";
    case AvlCodec::kProRes:
      return "prores_ks";
    case AvlCodec::kJPEG:
      return "mjpeg";
    default:
      return "rawvideo";
  }
}

// The encoder's input format; ProRes 4444 keeps alpha when the frames
// carry it.
AVPixelFormat EncoderPixelFormat(const AvlVideoSettings& s, int channels) {
  switch (s.codec) {
    case AvlCodec::kH264:
    case AvlCodec::kHEVC:
      return AV_PIX_FMT_YUV420P;
    case AvlCodec::kJPEG:
      return AV_PIX_FMT_YUVJ420P;
    case AvlCodec::kProRes:
      if (s.proResProfile >= 4)
        return channels == 4 ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV444P10LE;
      return AV_PIX_FMT_YUV422P10LE;
    default:
      return AV_PIX_FMT_ARGB;
  }
}

// Decides whether Create pads odd sizes to even. ProRes counts whatever its profile, so a 4444
// movie is padded too although its chroma is not subsampled.
bool Subsampled(AvlCodec c) {
  return c == AvlCodec::kH264 || c == AvlCodec::kHEVC || c == AvlCodec::kJPEG ||
         c == AvlCodec::kProRes;
}

}  // namespace

struct AvlAssetWriter::Impl {
  AvlVideoSettings settings;
  int32_t timescale = 0;
  int codedWidth = 0, codedHeight = 0;  // padded to even for subsampled codecs
  AVFormatContext* fmt = nullptr;
  // Belongs to fmt and is freed with it, so the destructor does not free it separately.
  AVStream* stream = nullptr;
  // Also the mark that StartWriting has run: a second start is refused once it is set, and frames
  // are refused until it is.
  AVCodecContext* enc = nullptr;
  AVFrame* src = nullptr;  // the input frame, padded
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  SwsContext* sws = nullptr;
  uint32_t pixelFormat = 0;
  bool headerWritten = false, fileOpen = false;
  int framesEncoded = 0;
  int64_t frameDuration = 0;  // of the last frame given, encoder ticks
  std::vector<AvlMetadataItem> userData;  // added to the finished file
  // Runs from any half-built state, since FFmpeg's free functions accept null. A file still open
  // here was abandoned: it is closed without a trailer. The closing comes before the context is
  // freed, because freeing the context does not close its pb.
  ~Impl() {
    sws_freeContext(sws);
    av_frame_free(&src);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&enc);
    if (fmt) {
      if (fileOpen) avio_closep(&fmt->pb);
      avformat_free_context(fmt);
    }
  }
};

AvlAssetWriter::AvlAssetWriter() : impl(std::make_unique<Impl>()) {}
AvlAssetWriter::~AvlAssetWriter() = default;

// Answers false so that callers can fail and return in one statement. A nonzero FFmpeg code adds
// its text after a colon; 0 leaves the message as it is.
bool AvlAssetWriter::Fail(const char* what, int code) {
  status = kFailed;
  error = what;
  if (code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    error += std::string(": ") + text;
  }
  return false;
}

bool AvlAssetWriter::CanWrite(AvlFileType type, const AvlVideoSettings& s, std::string* error) {
  AvlQuietLogs();
  const AVOutputFormat* of =
      av_guess_format(type == AvlFileType::kQuickTime ? "mov" : "mp4", nullptr, nullptr);
  const AVCodec* codec = avcodec_find_encoder_by_name(EncoderName(s.codec));
  if (!of || !codec) {
    if (error) *error = std::string("no encoder ") + EncoderName(s.codec);
    return false;
  }
  // The query answers 1 for yes, 0 for no and a negative code when the muxer cannot tell; anything
  // but a plain yes is refused.
  if (avformat_query_codec(of, codec->id, FF_COMPLIANCE_NORMAL) != 1) {
    if (error) *error = std::string(codec->name) + " cannot go into " + of->name;
    return false;
  }
  return true;
}

std::unique_ptr<AvlAssetWriter> AvlAssetWriter::Create(const char* path, AvlFileType type,
                                                       const AvlVideoSettings& s, int32_t timescale,
                                                       std::string* error) {
  if (!CanWrite(type, s, error)) return nullptr;
  std::unique_ptr<AvlAssetWriter> w(new AvlAssetWriter);
  Impl& m = *w->impl;
  m.settings = s;
  m.timescale = timescale;
  bool pad = Subsampled(s.codec);
  // Rounds up to even: 721 becomes (721 + 1) & ~1 = 722, while 720 becomes 721 & ~1 = 720.
  // AppendPixels fills the added column and row.
  m.codedWidth = pad ? (s.width + 1) & ~1 : s.width;
  m.codedHeight = pad ? (s.height + 1) & ~1 : s.height;
  const char* name = type == AvlFileType::kQuickTime ? "mov" : "mp4";
  int r = avformat_alloc_output_context2(&m.fmt, nullptr, name, path);
  if (r < 0 || !m.fmt) {
    if (error) *error = "cannot make the muxer";
    return nullptr;
  }
  m.stream = avformat_new_stream(m.fmt, nullptr);
  if (!m.stream) return nullptr;
  m.stream->time_base = AVRational{1, timescale};
  if ((r = avio_open(&m.fmt->pb, path, AVIO_FLAG_WRITE)) < 0) {
    if (error) *error = std::string("cannot create ") + path;
    return nullptr;
  }
  // From here the destructor must close the file, until FinishWriting has done so.
  m.fileOpen = true;
  w->status = kWriting;
  return w;
}

std::vector<std::string> AvlAssetWriter::SetMetadata(const std::vector<AvlMetadataItem>& items) {
  std::vector<std::string> moved;
  impl->userData.clear();
  uint64_t userDataBytes = 0;
  std::vector<const AvlMetadataItem*> keys;  // the metadata keys, in order
  std::unordered_map<std::string, size_t> keyIndex;
  for (const AvlMetadataItem& it : items) {
    uint32_t code;
    std::string why;
    bool userData = it.space == AvlKeySpace::kQuickTimeUserData && AvlUserDataCode(it, &code, &why);
    // Counts an 8-byte box header and the 4 bytes of length and language before international
    // text. Items without that text are counted 4 bytes too high, so the sum never falls short of
    // what is written.
    const uint64_t bytes = 12 + it.value.size();
    if (userData && userDataBytes + bytes > kAvlMaxUserDataBytes) {
      userData = false;
      why = "the user data is full";
    }
    if (userData) {
      impl->userData.push_back(it);
      userDataBytes += bytes;
      continue;
    }
    // Keys of other lengths belong among the metadata keys; any other key
    // the user data refuses is said.
    if (!why.empty())
      moved.push_back("the key \"" + it.key + "\" is written among the metadata keys, not as user data: " + why);
    // A repeated key keeps its first place but takes the later item: a=1, b=2, a=3 gives a=3, b=2.
    // The pointers stay good because `items` outlives them.
    auto [at, fresh] = keyIndex.emplace(it.key, keys.size());
    if (fresh)
      keys.push_back(&it);
    else
      keys[at->second] = &it;
  }
  // A key given twice keeps its last value. The keys are known to differ,
  // so the dictionary takes each without the scan of its entries that
  // would make many keys cost their square.
  for (const AvlMetadataItem* it : keys)
    av_dict_set(&impl->fmt->metadata, it->key.c_str(), it->value.c_str(), AV_DICT_MULTIKEY);
  return moved;
}

bool AvlAssetWriter::StartWriting(uint32_t pixelFormat, int channels) {
  Impl& m = *impl;
  if (status != kWriting || m.enc) return Fail("not ready to start");
  const AvlVideoSettings& s = m.settings;
  const AVCodec* codec = avcodec_find_encoder_by_name(EncoderName(s.codec));
  m.enc = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!m.enc) return Fail("no encoder");
  AVCodecContext* e = m.enc;
  e->width = m.codedWidth;
  e->height = m.codedHeight;
  e->pix_fmt = EncoderPixelFormat(s, channels);
  e->time_base = AVRational{1, m.timescale};
  e->sample_aspect_ratio = AVRational{s.pixelAspectH, s.pixelAspectV};
  if (s.expectedFrameRate > 0) e->framerate = av_d2q(s.expectedFrameRate, 1000000);
  if (s.colourCode >= 0 && s.colourCode < 6) {
    const Colour& c = kColours[s.colourCode];
    e->color_primaries = c.primaries;
    e->color_trc = c.transfer;
    e->colorspace = c.matrix;
  }
  // Must be set before the encoder is opened: it makes the encoder put its parameter sets in the
  // extradata, where the muxer takes them for the sample description.
  if (m.fmt->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* opts = nullptr;
  switch (s.codec) {
    case AvlCodec::kH264:
    case AvlCodec::kHEVC:
      if (s.averageBitRate > 0) e->bit_rate = static_cast<int64_t>(s.averageBitRate);
      if (s.maxKeyFrameInterval > 0) e->gop_size = s.maxKeyFrameInterval;
      if (s.codec == AvlCodec::kH264) av_dict_set(&opts, "profile", "high", 0);
      if (s.codec == AvlCodec::kHEVC) av_dict_set(&opts, "x265-params", "log-level=none", 0);
      break;
    case AvlCodec::kProRes:
      av_dict_set_int(&opts, "profile", s.proResProfile, 0);
      break;
    case AvlCodec::kJPEG: {
      // Quality 1.0 is the finest quantiser (1), 0.0 the coarsest (31).
      double q = 1 + (1 - std::clamp(s.quality, 0.0, 1.0)) * 30;
      // The flag makes the encoder use a fixed quantiser. FFmpeg wants it in lambda units, 118 to
      // a step: quality 0.75 gives q = 1 + 0.25 * 30 = 8.5, stored as 1003.
      e->flags |= AV_CODEC_FLAG_QSCALE;
      e->global_quality = static_cast<int>(FF_QP2LAMBDA * q + 0.5);
      break;
    }
    default:
      break;
  }
  int r = avcodec_open2(e, codec, &opts);
  // Opening takes out the options it used and leaves the rest in the dictionary, so it is freed
  // whether or not the encoder opened.
  av_dict_free(&opts);
  if (r < 0) return Fail("cannot open the encoder", r);
  // Copied after opening, because opening is what fills in the extradata and final parameters that
  // the header needs.
  if ((r = avcodec_parameters_from_context(m.stream->codecpar, e)) < 0)
    return Fail("encoder parameters", r);
  m.stream->sample_aspect_ratio = e->sample_aspect_ratio;
  m.stream->time_base = AVRational{1, m.timescale};
  // The track and the movie count in the writer's timescale (the muxer
  // would otherwise multiply small ones up), and the muxer's metadata
  // items go into the QuickTime metadata key space.
  AVDictionary* mux = nullptr;
  av_dict_set_int(&mux, "video_track_timescale", m.timescale, 0);
  av_dict_set_int(&mux, "movie_timescale", m.timescale, 0);
  std::string flags = "+use_metadata_tags";
  if (s.colourCode >= 0 && s.colourCode < 6) flags += "+write_colr";
  av_dict_set(&mux, "movflags", flags.c_str(), 0);
  r = avformat_write_header(m.fmt, &mux);
  av_dict_free(&mux);
  if (r < 0) return Fail("cannot write the header", r);
  // Lets FinishWriting write a trailer, which is valid only after a header.
  m.headerWritten = true;

  m.pixelFormat = pixelFormat;
  // AppendPixels reorders 16-bit pixels to match this choice; the two must change together.
  AVPixelFormat srcFmt = pixelFormat == kAvlPixel64ARGBBE ? AV_PIX_FMT_RGBA64BE : AV_PIX_FMT_ARGB;
  m.src = av_frame_alloc();
  m.frame = av_frame_alloc();
  m.pkt = av_packet_alloc();
  if (!m.src || !m.frame || !m.pkt) return Fail("out of memory");
  m.src->format = srcFmt;
  m.src->width = m.codedWidth;
  m.src->height = m.codedHeight;
  m.frame->format = e->pix_fmt;
  m.frame->width = m.codedWidth;
  m.frame->height = m.codedHeight;
  // Format and size must be set first, since the buffers are sized from them. Rows are aligned, so
  // linesize can exceed the picture's row, and copies must go row by row.
  if (av_frame_get_buffer(m.src, 64) < 0 || av_frame_get_buffer(m.frame, 64) < 0)
    return Fail("out of memory");
  m.sws = sws_getContext(m.codedWidth, m.codedHeight, srcFmt, m.codedWidth, m.codedHeight,
                         e->pix_fmt, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr,
                         nullptr, nullptr);
  if (!m.sws) return Fail("no colour converter");
  // RGB in, the movie's matrix out (601 when untagged).
  int matrix = e->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : e->colorspace;
  int dstRange = e->pix_fmt == AV_PIX_FMT_YUVJ420P ? 1 : 0;
  sws_setColorspaceDetails(m.sws, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                           sws_getCoefficients(matrix), dstRange, 0, 1 << 16, 1 << 16);
  return true;
}

// Called after each frame and after the flush. An encoder may hold frames back, so one call can
// write no packet or several; both "needs more input" and "fully drained" end the loop as success.
bool AvlAssetWriter::WritePackets() {
  Impl& m = *impl;
  for (;;) {
    int r = avcodec_receive_packet(m.enc, m.pkt);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return Fail("encoding failed", r);
    // Encoders leave the duration out; without it the muxer's edit list
    // would cut the last frame.
    if (m.pkt->duration <= 0) m.pkt->duration = m.frameDuration;
    // The muxer may change the stream's time base when it writes the header, so the times are
    // converted. The duration is filled in beforehand because it counts in encoder ticks.
    av_packet_rescale_ts(m.pkt, m.enc->time_base, m.stream->time_base);
    m.pkt->stream_index = m.stream->index;
    if ((r = av_interleaved_write_frame(m.fmt, m.pkt)) < 0) return Fail("writing failed", r);
  }
}

// Reads `pixels` only during the call and leaves freeing them to the caller. Times are in
// timescale units: at 25 frames per second on a timescale of 600, frames last 24 and start at 0,
// 24, 48.
bool AvlAssetWriter::AppendPixels(const uint8_t* pixels, int bytesPerRow, int64_t pts,
                                  int64_t duration) {
  Impl& m = *impl;
  if (status != kWriting || !m.enc) return Fail("not writing");
  if (m.framesEncoded == failEncodingAt.load()) return Fail("encoding failed (test)");
  // The encoder may still hold a reference to the last frame's buffer; this gives the frame a
  // fresh one then, so that writing here cannot change a picture waiting to be encoded.
  if (av_frame_make_writable(m.src) < 0 || av_frame_make_writable(m.frame) < 0)
    return Fail("out of memory");
  // Copy in; the pixels are 8-bit A, R, G, B or 16-bit big-endian A, R, G,
  // B, the converter's input 16-bit R, G, B, A. Odd sizes are padded by
  // repeating the last column and row, so nothing of the picture is lost.
  const int w = m.settings.width, h = m.settings.height,
            bpp = m.pixelFormat == kAvlPixel64ARGBBE ? 8 : 4;
  // Rows past the picture read its last one: with a height of 5 padded to 6, row 5 copies input
  // row 4.
  for (int y = 0; y < m.codedHeight; ++y) {
    const uint8_t* in = pixels + static_cast<size_t>(y < h ? y : h - 1) * bytesPerRow;
    uint8_t* out = m.src->data[0] + static_cast<size_t>(y) * m.src->linesize[0];
    if (bpp == 4) {
      std::memcpy(out, in, static_cast<size_t>(w) * 4);
    } else {
      // Moves the six colour bytes to the front and the two alpha bytes behind them. Both sides
      // are big-endian, so no bytes within a sample are swapped.
      for (int x = 0; x < w; ++x) {
        std::memcpy(out + 8 * x, in + 8 * x + 2, 6);
        std::memcpy(out + 8 * x + 6, in + 8 * x, 2);
      }
    }
    // Repeats the last pixel from the output row, so it has to follow the copy above.
    for (int x = w; x < m.codedWidth; ++x) std::memcpy(out + bpp * x, out + bpp * (w - 1), bpp);
  }
  sws_scale(m.sws, m.src->data, m.src->linesize, 0, m.codedHeight, m.frame->data,
            m.frame->linesize);
  m.frame->pts = pts;
  m.frameDuration = duration;
  m.frame->pkt_duration = duration;
  m.frame->sample_aspect_ratio = m.enc->sample_aspect_ratio;
  m.frame->color_primaries = m.enc->color_primaries;
  m.frame->color_trc = m.enc->color_trc;
  m.frame->colorspace = m.enc->colorspace;
  int r = avcodec_send_frame(m.enc, m.frame);
  if (r < 0) return Fail("encoding failed", r);
  ++m.framesEncoded;
  return WritePackets();
}

// A null frame tells the encoder that no more will come, and WritePackets then collects what it
// held back. A repeated call gets AVERROR_EOF and still succeeds; without an encoder there is
// nothing to flush.
bool AvlAssetWriter::MarkAsFinished() {
  Impl& m = *impl;
  if (status != kWriting) return false;
  if (!m.enc) return true;
  int r = avcodec_send_frame(m.enc, nullptr);
  if (r < 0 && r != AVERROR_EOF) return Fail("flushing failed", r);
  return WritePackets();
}

// Call after MarkAsFinished, or frames the encoder still holds are missing from the file. The file
// is closed even when the trailer fails, and the close has its own check because it flushes
// buffered bytes and can fail too.
bool AvlAssetWriter::FinishWriting() {
  Impl& m = *impl;
  if (status != kWriting) return false;
  int r = 0;
  if (m.headerWritten) r = av_write_trailer(m.fmt);
  int c = avio_closep(&m.fmt->pb);
  m.fileOpen = false;
  if (r < 0) return Fail("cannot finish the file", r);
  if (c < 0) return Fail("cannot close the file", c);
  // Works on the closed file by its path, which fmt still holds. It fills in the error itself, so
  // only the status is set here; kCompleted waits for it because a failure can leave a partial
  // movie box.
  if (!AvlAddUserData(m.fmt->url, m.userData, &error)) {
    status = kFailed;
    return false;
  }
  status = kCompleted;
  return true;
}
