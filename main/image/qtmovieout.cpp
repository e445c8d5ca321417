/*
 * Turns image buffers and raw frames into rows of A, R, G, B pixels and passes them to a movie
 * writer one frame at a time. Configure reads the settings and opens the writer, and without it
 * the frame calls return 0. The first frame then settles bits and channels through FixLayout, and
 * both frame calls pack by that shared layout until the next Configure clears it. Finish closes
 * the movie and drops the writer.
 */
#include "image/qtmovieout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"
#include "core/base/localefree.h"
#include "image/avwriter.h"
#include "image/imgbuffer.h"

QTMovieSettings LastQTMovieSettings;
int (*RunQTMovieSettingsDialog)(HWND owner, QTMovieOutput* output) = nullptr;

namespace {

constexpr int kBlock = 64;  // pixels converted at a time, on the stack

// ProRes ids must keep their prefixes: code below tests for "prores" and "prores4444" rather than
// whole ids, so "prores4444xq" also counts as a 4444 codec.
const QTCodecRow kMovCodecs[] = {
    {"H.264", "h264", 2},
    {"Apple ProRes 422", "prores422", 0},
    {"Apple ProRes 422 LT", "prores422lt", 0},
    {"Apple ProRes 422 HQ", "prores422hq", 0},
    {"Apple ProRes 422 Proxy", "prores422proxy", 0},
    {"Apple ProRes 4444", "prores4444", 0},
    {"Apple ProRes 4444 XQ", "prores4444xq", 0},
    {"JPEG", "jpeg", 1},
    {"H.265/HEVC", "hevc", 2},
    {"HEVC+Alpha", "hevcalpha", 2},
    {"None", "none", 0},
};
const QTCodecRow kMp4Codecs[] = {
    {"H.264", "h264", 2}, {"JPEG", "jpeg", 1}, {"H.265/HEVC", "hevc", 2}, {"HEVC+Alpha", "hevcalpha", 2},
    {"None", "none", 0},
};

bool StartsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Stores the high byte first whatever the host's byte order: 0x1234 becomes 12 34.
void PutBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v & 0xFF);
}

}  // namespace

const QTCodecRow* QTCodecList(int mp4, int* count) {
  *count = mp4 ? static_cast<int>(sizeof kMp4Codecs / sizeof kMp4Codecs[0])
               : static_cast<int>(sizeof kMovCodecs / sizeof kMovCodecs[0]);
  return mp4 ? kMp4Codecs : kMovCodecs;
}

// Starts from a copy, so a later change of the last-used settings leaves this output alone.
QTMovieOutput::QTMovieOutput(int mp4In) : settings(LastQTMovieSettings), mp4(mp4In ? 1 : 0) {}

QTMovieOutput::~QTMovieOutput() {
  if (writer) writer->Finish();
}

BaseMovieOutput* CreateQTMovieOutput(int mp4) { return new QTMovieOutput(mp4); }

bool QTMovieOutput::ReadSettings(const char* text) {
  if (!text) return false;
  // Room for the 60 characters the scan admits plus the terminator.
  char codec[61] = {};
  int quality = settings.quality, colour = settings.colourSpace;
  double bitRate = settings.bitRate;
  // Scans into locals so that a text with fewer than two fields changes nothing. "qtmov:
  // <hevc>,80" yields 2: codec and quality are replaced, while bit rate and colour space stay.
  int got = CScan(text, "qtmov: <%60[^>]>,%d,%lg,%d", codec, &quality, &bitRate, &colour);
  if (got < 2) return false;
  settings.codec = codec;
  settings.quality = quality;
  if (got >= 3) settings.bitRate = bitRate;
  if (got >= 4) settings.colourSpace = colour;
  return true;
}

void QTMovieOutput::FormatSettings(Str* out) const {
  // The default settings come out as "qtmov: <h264>,75,16000,-1", which ReadSettings takes back.
  out->Printf("qtmov: <%s>,%d,%lg,%d", settings.codec.Text(), settings.quality, settings.bitRate,
              settings.colourSpace);
}

int QTMovieOutput::AcceptsJob(const SaveSeqJob* j) { return j->rgb != 0 && j->alpha == 0 && j->depth == 0; }

int QTMovieOutput::AcceptsChannels(const SaveSeqJob* j) {
  // Must come before the codec test below, which would otherwise judge the previous codec. The
  // job's settings stay in this object afterwards.
  ReadSettings(j->compression);
  if (j->alpha == 0) return 1;
  return j->rgb != 0 && StartsWith(settings.codec, "prores4444") ? 1 : 0;
}

int QTMovieOutput::Configure(const SaveSeqJob* j) {
  if (writer) writer->Finish();
  writer.reset();
  job = j;
  scene = j->scene;
  width = j->width;
  height = j->height;
  // Zero bits mean "layout not fixed yet", so the next frame decides it afresh for the new writer.
  frameBits = frameChannels = 0;
  ReadSettings(j->compression);
  // ProRes exists only in the QuickTime container.
  if (mp4 && StartsWith(settings.codec, "prores")) settings.codec = "h264";
  // Both flags are taken after the MPEG-4 substitution, so they describe the codec really used.
  isProRes = StartsWith(settings.codec, "prores");
  isProRes4444 = StartsWith(settings.codec, "prores4444");
  if (!SetOutputPath(j->outputPath)) return 0;
  writer = std::make_unique<AVMovieWriter>();
  configureFailure.Empty();
  int ok = writer->Begin(j->outputPath, width, height, settings.codec, settings.colourSpace, j->pixelAspect,
                         j->frameRate, settings.quality, settings.bitRate);
  if (!ok) {
    // The error text has to be taken before the writer that reports it is destroyed.
    configureFailure.Set(writer->Error().c_str());
    writer.reset();
  }
  return ok;
}

// The first frame decides bits and channels for the whole movie: the writer
// takes its pixel format once.
bool QTMovieOutput::FixLayout(ImgBuffer* buffer) {
  if (frameBits) return true;
  int bits = 8, channels = 3;
  if (buffer) {
    const bool hasAlpha = buffer->GetAlphaFormat() == kAlphaPlane;
    const bool withAlpha = isProRes4444 && job && job->alpha != 0 && hasAlpha;
    // Both conditions count: a float buffer under "h264" still gives an 8-bit movie.
    if (isProRes && (buffer->Is16Bit() || buffer->FloatKind() != 0)) {
      bits = 16;
      channels = withAlpha ? 4 : 3;
    } else {
      channels = hasAlpha ? 4 : 3;
    }
  }
  // A pixel has four slots even in a three-channel movie, the alpha slot then holding full value.
  // A width of 1920 gives 15360 bytes at 16 bits and 7680 at 8.
  rowBytes = width * (bits == 16 ? 8 : 4);
  if (!writer->SetPixelFormat(channels, bits, rowBytes)) return false;
  // Recorded only after the writer accepted the format, so after a refusal the next frame tries
  // again.
  frameBits = bits;
  frameChannels = channels;
  return true;
}

int QTMovieOutput::WriteStill(const char*, ImgBuffer* buffer) {
  if (!writer || !buffer || width <= 0 || height <= 0) return 0;
  // Metadata is passed on only until the writer has started; that of later buffers is ignored.
  if (!writer->IsStarted())
    for (int i = 0; i < buffer->MetaCount(); ++i) writer->AddMetadata(buffer->MetaKey(i), buffer->MetaValue(i));
  if (!FixLayout(buffer)) return 0;
  // Alpha comes from the buffer only into a four-channel movie and only
  // when the buffer has a plane; otherwise it is opaque.
  const bool alphaFromBuffer = frameChannels == 4 && buffer->GetAlphaFormat() == kAlphaPlane &&
                               (frameBits == 8 || (job && job->alpha != 0));
  // Only the part that both the movie and the buffer cover is read.
  const int bw = buffer->Wid() < width ? buffer->Wid() : width;
  const int bh = buffer->Hei() < height ? buffer->Hei() : height;
  // Widened to size_t so that the block size and row offsets below are not computed in int.
  const size_t stride = static_cast<size_t>(rowBytes);
  uint8_t* block = static_cast<uint8_t*>(RetryMalloc(stride * height));
  uint8_t bgr[3 * kBlock], alpha[kBlock];
  uint16_t rgb16[4 * kBlock];
  for (int y = 0; y < height; ++y) {
    uint8_t* row = block + stride * y;
    // Black and opaque where the buffer has no pixels.
    std::memset(row, 0, stride);
    const int pixelBytes = frameBits == 16 ? 8 : 4;
    for (int x = 0; x < width; ++x) {
      row[pixelBytes * x] = 0xFF;
      if (frameBits == 16) row[8 * x + 1] = 0xFF;
    }
    if (y >= bh) continue;
    for (int x0 = 0; x0 < bw; x0 += kBlock) {
      // The last piece may be short: 150 pixels go as 64, 64 and 22.
      const int n = bw - x0 < kBlock ? bw - x0 : kBlock;
      if (alphaFromBuffer) buffer->GetAlphaRow(x0, y, n, alpha);
      if (frameBits == 16) {
        buffer->GetRow16(x0, y, n, rgb16);
        for (int i = 0; i < n; ++i) {
          uint8_t* p = row + 8 * (x0 + i);
          // Alpha is read as 8 bits even here; times 257 repeats the byte, so 0x80 becomes 0x8080
          // and 255 becomes 65535.
          PutBE16(p, alphaFromBuffer ? static_cast<uint16_t>(alpha[i] * 257) : 0xFFFF);
          // The source has four samples per pixel; the fourth is skipped, as alpha was written
          // above.
          for (int k = 0; k < 3; ++k) PutBE16(p + 2 + 2 * k, rgb16[4 * i + k]);
        }
      } else {
        buffer->GetRow8(x0, y, n, bgr);
        for (int i = 0; i < n; ++i) {
          uint8_t* p = row + 4 * (x0 + i);
          p[0] = alphaFromBuffer ? alpha[i] : 0xFF;
          // GetRow8 delivers B, G, R, hence the reversed indices.
          p[1] = bgr[3 * i + 2];
          p[2] = bgr[3 * i + 1];
          p[3] = bgr[3 * i + 0];
        }
      }
    }
  }
  return writer->AppendFrame(block);
}

int QTMovieOutput::WriteFrame(const uint8_t* pixels, int) {
  if (!writer || !pixels || width <= 0 || height <= 0) return 0;
  if (!FixLayout(nullptr)) return 0;
  const size_t stride = static_cast<size_t>(rowBytes);
  uint8_t* block = static_cast<uint8_t*>(RetryMalloc(stride * height));
  for (int y = 0; y < height; ++y) {
    // Bottom-up in, top-down out; R, G, B, A becomes opaque A, R, G, B.
    const uint8_t* src = pixels + 4 * static_cast<size_t>(width) * (height - 1 - y);
    // With height 1080, output row 0 is filled from source row 1079.
    uint8_t* row = block + stride * y;
    for (int x = 0; x < width; ++x) {
      // True only when an earlier WriteStill fixed a 16-bit layout, since a raw first frame
      // chooses 8.
      if (frameBits == 16) {
        uint8_t* p = row + 8 * x;
        PutBE16(p, 0xFFFF);
        for (int k = 0; k < 3; ++k) PutBE16(p + 2 + 2 * k, static_cast<uint16_t>(src[4 * x + k] * 257));
      } else {
        uint8_t* p = row + 4 * x;
        p[0] = 0xFF;
        p[1] = src[4 * x + 0];
        p[2] = src[4 * x + 1];
        p[3] = src[4 * x + 2];
      }
    }
  }
  return writer->AppendFrame(block);
}

int QTMovieOutput::Finish() {
  if (!writer) return 0;
  int ok = writer->Finish();
  // With the writer gone, a second Finish returns 0 and the destructor has nothing left to
  // complete.
  writer.reset();
  return ok;
}

void QTMovieOutput::EditSettings(HWND owner, Str* text) {
  if (text) ReadSettings(*text);
  if (!owner || !RunQTMovieSettingsDialog) return;
  int result = RunQTMovieSettingsDialog(owner, this);
  // Only 2 discards the outcome; a closed dialog (0) is stored just like OK.
  if (result == 2) return;
  LastQTMovieSettings = settings;
  if (text) FormatSettings(text);
}

int QTMovieOutput::HasSettings() { return 1; }
int QTMovieOutput::IsMovie() { return 1; }
int QTMovieOutput::IsSequence() { return 0; }
// A general answer; whether a given job may carry alpha is decided by AcceptsChannels.
int QTMovieOutput::SupportsAlpha() { return 1; }
const char* QTMovieOutput::DefaultExtension() { return "mov"; }
