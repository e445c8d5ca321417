#include "image/qtreader.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/localefree.h"
#include "core/cpufeatures.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/kernels.h"
#include "core/usagerecord.h"
#include "image/abfetch.h"
#include "image/avfetch.h"
#include "image/bvfetch.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/readbuf_pvt.h"

namespace {

constexpr int kBlock = 256;  // pixels converted at a time, on the stack

}  // namespace

QTReader::QTReader() = default;

namespace {

// The usage record of a movie that the sample-buffer fetcher opened.
void RecordOpen(ABfetch* f) {
  static const char* const kDepths[] = {"8", "16LE", "16BE"};
  const int depth = f->DepthCode();
  AnalyticsFields r;
  r.AddInt("Width", f->Width());
  r.AddInt("Height", f->Height());
  r.AddInt("Length", f->FrameCount());
  r.Add("Aspect", "%.3lf", f->Aspect());
  r.Add("Rate", "%.3lf", f->FrameRate());
  r.AddText("Depth", depth >= 0 && depth <= 2 ? kDepths[depth] : "?");
  r.AddText("IsProRes", f->ProResKind() ? "yes" : "no");
  r.AddText("HasAlpha", f->HasAlpha() ? "yes" : "no");
  r.AddText("HardwareDecode", f->HardwareDecode() ? "yes" : "no");
  r.AddInt("DecodeModes", MovieDecodeModes());
  RecordUsage("QTReaderOpen", r);
}

}  // namespace

QTReader::~QTReader() {
  if (fetcher) fetcher->Cancel();
}

Reader* NewQTReader() { return new QTReader; }

void QTReader::SetWriteIndex(int flag) { writeIndex = flag; }
int QTReader::Width() { return width; }
int QTReader::Height() { return height; }
double QTReader::FrameRate() { return frameRate; }
double QTReader::ImageAspect() { return aspect; }
int QTReader::FrameCount() { return frameCount; }
int QTReader::TypeCode() { return kReaderMovie; }

int QTReader::Open(Str* p) {
  if (!p) return 0;
  fetcher = std::make_unique<BVfetch>();
  fetcher->SetWriteTimingFile(writeIndex);
  if (fetcher->Open(p->Text())) {
    RecordOpen(fetcher.get());
  } else {
    // The AVfetch stays with the reader even when it fails too; it goes
    // with the reader.
    fetcher = std::make_unique<AVfetch>();
    fetcher->SetWriteTimingFile(writeIndex);
    if (!fetcher->Open(p->Text())) {
      if (const char* why = fetcher->Refusal()) imgread::ReportReadFailure("Quillmere Movie Reader", why);
      return 0;
    }
    RecordUsageEvent("QTReaderEvent", "Message", "Successful AVfetch open");
    if (TheErrorLog) ErrorLog::Log(TheErrorLog, "QTfetch used AVfetch");
  }
  width = fetcher->Width();
  height = fetcher->Height();
  frameCount = fetcher->FrameCount();
  aspect = fetcher->Aspect();
  frameRate = fetcher->FrameRate();
  ReadSideCarMeta(p->Text());
  return 1;
}

int QTReader::ConvertFrame(const ABResp* r, ImgBuffer* b, bool alphaPlane) {
  const int w = b->Wid(), h = b->Hei();
  const int bits = r->bitsPerComponent, bpp = r->bitsPerPixel;
  const bool ok8 = bits == 8 && (bpp == 24 || bpp == 32);
  const bool ok16 = (bits == 16 || bits == 17) && bpp == 64;
  if (!ok8 && !ok16) return 0;
  const int pixelBytes = bpp / 8;
  if (!r->pixels || r->bytesPerRow < w * pixelBytes) return 0;
  std::vector<uint16_t> scratch(bits == 17 ? 4 * static_cast<size_t>(w) : 0);
  uint8_t bgr[3 * kBlock], alpha[kBlock];
  // An 8-bit buffer that is a bottom-up B, G, R bitmap takes A, R, G, B
  // rows straight into its own rows, without the round through PutRow8.
  ImgLayout layout{};
  uint8_t* dib = bpp == 32 ? b->GetPixels() : nullptr;
  if (dib && (!b->GetLayout(&layout, nullptr, nullptr) || layout.depth != kDepth8 || layout.channels != 3 ||
              layout.rowBytes < 3 * w))
    dib = nullptr;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(r->pixels) + static_cast<size_t>(r->bytesPerRow) * y;
    if (bits == 16) {
      // R, G, B, A little-endian: the buffer's own 16-bit row format.
      b->PutRow16(0, y, w, reinterpret_cast<const uint16_t*>(row));
    } else if (bits == 17) {
      std::memcpy(scratch.data(), row, 8 * static_cast<size_t>(w));
      if (ProcessorFeatures() & PF_AVX2)
        Swizzle4(scratch.data(), w);
      else
        plain::Swizzle4(scratch.data(), w);
      b->PutRow16(0, y, w, scratch.data());
    } else if (dib) {
      ArgbToBgr(row, dib + static_cast<size_t>(layout.rowBytes) * (h - 1 - y), w);
    } else if (bpp == 32) {
      for (int x0 = 0; x0 < w; x0 += kBlock) {
        const int n = w - x0 < kBlock ? w - x0 : kBlock;
        ArgbToBgr(row + 4 * x0, bgr, n);
        b->PutRow8(x0, y, n, bgr);
      }
    } else {
      // 24-bit R, G, B.
      for (int x0 = 0; x0 < w; x0 += kBlock) {
        const int n = w - x0 < kBlock ? w - x0 : kBlock;
        for (int i = 0; i < n; ++i) {
          const uint8_t* p = row + 3 * (x0 + i);
          bgr[3 * i + 0] = p[2];
          bgr[3 * i + 1] = p[1];
          bgr[3 * i + 2] = p[0];
        }
        b->PutRow8(x0, y, n, bgr);
      }
    }
    if (!alphaPlane) continue;
    for (int x0 = 0; x0 < w; x0 += kBlock) {
      const int n = w - x0 < kBlock ? w - x0 : kBlock;
      for (int i = 0; i < n; ++i) {
        const uint8_t* p = row + pixelBytes * (x0 + i);
        // The alpha sample's high byte: last in little-endian R, G, B, A,
        // first in big-endian A, R, G, B and in 8-bit A, R, G, B.
        alpha[i] = bits == 16 ? p[7] : p[0];
      }
      b->PutAlphaRow(x0, y, n, alpha);
    }
  }
  return 1;
}

namespace {

// A frame as the fetcher delivered it, before it is made an image.
struct MovieSample : FrameSample {
  std::unique_ptr<ABResp> resp;  // null when the frame cannot be had
};

}  // namespace

ImgBuffer* QTReader::ReadFrame(int frame, const ReadOptions* options) {
  FrameBytes sample;
  LoadFrameBytes(frame, &sample, options);
  return DecodeFrameBytes(frame, sample, options);
}

// Only the fetch needs the reader's turn: the decoder is one; the frame's
// conversion waits for DecodeFrameBytes. Workers
// reading ahead reach it in any order, and the fetcher keeps the frames it
// decoded on the way, so a few out of order cost no seek. A frame that
// cannot be had is still read this way (an empty sample), so that it is
// not asked of the decoder twice.
bool QTReader::LoadFrameBytes(int frame, FrameBytes* out, const ReadOptions* options) {
  auto sample = std::make_unique<MovieSample>();
  ABResp* resp = nullptr;
  if (fetcher && frame >= 0 && frame < frameCount &&
      fetcher->FetchDecoded(frame, options ? options->alphaRequest : 0, &resp))
    sample->resp.reset(resp);
  out->sample = std::move(sample);
  return true;
}

// The conversions (the decoded frame's, then into a new buffer, writing
// every page of it) are most of a read; they touch nothing of the
// fetcher's but the response and the metadata read at Open.
ImgBuffer* QTReader::DecodeFrameBytes(int frame, const FrameBytes& in, const ReadOptions* options) {
  const auto* sample = dynamic_cast<const MovieSample*>(in.sample.get());
  ABResp* resp = sample ? sample->resp.get() : nullptr;
  if (!resp || !resp->MakePixels()) return nullptr;
  const bool wide = resp->bitsPerComponent == 16 || resp->bitsPerComponent == 17;
  ImgBuffer* b = NewImgBuffer(width, height, options ? options->depthCode : -1, wide ? kDepth16 : kDepth8);
  const bool keepAlpha = options && options->alphaRequest;
  const bool alphaPlane = keepAlpha && resp->channels == 4;
  b->AllocAlpha(alphaPlane ? kAlphaPlane : keepAlpha ? kAlphaRemoved : kAlphaNone);
  if (!ConvertFrame(resp, b, alphaPlane)) {
    delete b;
    return nullptr;
  }
  char stamp[64];
  CFormat(stamp, sizeof stamp, "%.6lf", resp->seconds);
  b->MetaSet("timestamp", stamp);
  if (resp->timecode) b->MetaSet("timecode", resp->timecode);
  for (int i = 0; i < fetcher->MetaCount(); ++i) {
    const char* key = fetcher->MetaKey(i);
    const char* value = fetcher->MetaValue(i);
    if (key && value) b->MetaSet(key, value);
  }
  AttachFrameMeta(b, frame);
  return b;
}
