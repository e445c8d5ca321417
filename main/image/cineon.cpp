/*
 * Reads a Cineon file into a new image buffer and writes buffers or movie frames out as Cineon
 * files. ReadCineonFile checks the header, then the image size and file length, and last unpacks
 * the 10-bit words line by line into 8- or 16-bit rows. For output, Configure stores size, pixel
 * aspect and path; WriteFrame then writes one file per call and steps the path on, while
 * WriteStill takes its size from the buffer and its path from the caller. Both writers build their
 * file from MakeHeader and Pack.
 */
#include "image/cineon.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/fileutil.h"
#include "core/base/globals.h"
#include "core/base/replacing.h"
#include "core/base/version.h"
#include "image/imgbuffer.h"
#include "image/readbuf_pvt.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"

namespace {

constexpr uint32_t kMagic = 0x802A5FD7;
constexpr int kImageOffset = 2048;

// The header is read and written in these four blocks.
struct Block {
  int offset, size;
};
// The blocks adjoin (192 + 488 = 680, 680 + 32 = 712, 712 + 312 = 1024), so reading them in turn
// fills the reader's 1024-byte array without a gap. kReadFailures goes by the same index.
constexpr Block kBlocks[4] = {{0, 192}, {192, 488}, {680, 32}, {712, 312}};
const char* const kReadFailures[4] = {"Could not read header", "Could not read info",
                                      "Could not read format", "Could not read origination data"};

uint32_t Get32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
void Put32(uint8_t* p, uint32_t v) {
  p[0] = v >> 24;
  p[1] = (v >> 16) & 0xFF;
  p[2] = (v >> 8) & 0xFF;
  p[3] = v & 0xFF;
}
void PutFloat(uint8_t* p, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(p, v);
}
// Cuts the text at the field size and writes no terminator; shorter text counts on the zeros
// MakeHeader has put there first.
void PutText(uint8_t* p, int size, const char* text) {
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(size)) n = size;
  std::memcpy(p, text, n);
}

ImgBuffer* Fail(std::FILE* f, const char* text) {
  if (f) std::fclose(f);
  imgread::ReportReadFailure(kCineonReaderCaption, text);
  return nullptr;
}

// The 2048 bytes before the pixels: the generic header and a zero industry
// header.
void MakeHeader(uint8_t* h, int w, int height, const char* path, float pixelAspect) {
  // Must come first: the text fields and the bytes not set below depend on this zero fill.
  std::memset(h, 0, kImageOffset);
  Put32(h + 0, kMagic);
  Put32(h + 4, kImageOffset);
  Put32(h + 8, 1024);
  Put32(h + 12, 1024);
  Put32(h + 16, 0);
  // The length of the whole file, multiplied in 64 bits: 1920 x 1080 gives 2048 + 8294400 =
  // 8296448.
  Put32(h + 20, static_cast<uint32_t>(kImageOffset + 4ull * w * height));
  PutText(h + 24, 8, "V4.5");
  PutText(h + 32, 99, path);
  std::time_t now = std::time(nullptr);
  std::tm utc;
  gmtime_r(&now, &utc);
  char date[16], clock[16];
  std::strftime(date, sizeof date, "%Y:%m:%d", &utc);
  std::strftime(clock, sizeof clock, "%H:%M:%S:GMT", &utc);
  PutText(h + 132, 12, date);
  PutText(h + 144, 12, clock);  // 12 characters, no terminator
  h[192] = 0;                   // top row first
  h[193] = 3;
  for (int k = 0; k < 3; ++k) {
    uint8_t* c = h + 196 + 28 * k;
    c[0] = 0;
    c[1] = static_cast<uint8_t>(k + 1);
    c[2] = 10;
    Put32(c + 4, static_cast<uint32_t>(w));
    Put32(c + 8, static_cast<uint32_t>(height));
    PutFloat(c + 12, 0.0f);
    PutFloat(c + 16, 0.0f);
    PutFloat(c + 20, 1023.0f);
    PutFloat(c + 24, 2.046f);
  }
  h[681] = 5;  // packed from the left, 32-bit words
  PutText(h + 720, 99, path);
  PutText(h + 820, 12, date);
  PutText(h + 832, 12, clock);
  PutText(h + 844, 64, kProductName);
  PutText(h + 908, 32, kVersionFull);
  double plate = PrefDouble(kPrefPlateWidth);
  // A plate width of 0 or less gives pitch 0 instead of a division by zero; 2000 pixels on a 25 mm
  // plate give 80.
  float pitch = plate > 0 ? static_cast<float>(w / plate) : 0.0f;  // pixels per mm
  PutFloat(h + 972, pitch);
  PutFloat(h + 976, pitch * pixelAspect);
  PutFloat(h + 980, 0.6f);
}

// The arguments must not exceed 1023, or green or blue would run into the channel to its left. The
// two lowest bits stay 0.
uint32_t Pack(uint32_t r10, uint32_t g10, uint32_t b10) { return (r10 << 22) | (g10 << 12) | (b10 << 2); }

bool WriteAll(std::FILE* f, const void* p, size_t n) { return std::fwrite(p, 1, n, f) == n; }

}  // namespace

ImgBuffer* ReadCineonFile(const char* path, const FrameReadParams* params) {
  std::FILE* f = OpenRegularFile(path);
  if (!f) return Fail(nullptr, "Could not open file");
  uint8_t h[1024];
  for (int i = 0; i < 4; ++i) {
    if (fseeko(f, kBlocks[i].offset, SEEK_SET) != 0 ||
        std::fread(h + kBlocks[i].offset, 1, kBlocks[i].size, f) != static_cast<size_t>(kBlocks[i].size))
      return Fail(f, kReadFailures[i]);
  }
  const uint8_t* ch[3] = {h + 196, h + 224, h + 252};
  if (Get32(h) != kMagic) return Fail(f, "Bad magic number, not a Cineon file");
  if (h[192] > 1) return Fail(f, "Unsupported image orientation");
  if (h[193] != 3) return Fail(f, "Not 3 channels");
  if (h[680] != 0) return Fail(f, "Pixels aren't interleaved");
  if ((h[681] & 0x7F) != 5) return Fail(f, "Pixels aren't packed from left");
  if (h[682] != 0) return Fail(f, "Pixels are signed");
  if (h[683] != 0) return Fail(f, "Polarity is reversed");
  if (ch[0][2] != 10 || ch[1][2] != 10) return Fail(f, "Bits/chan != 10");
  // Channels 1 and 2 must match channel 0 in size, since the width and height used below come from
  // channel 0 alone.
  if (Get32(ch[1] + 4) != Get32(ch[0] + 4)) return Fail(f, "Chan has different width");
  if (Get32(ch[1] + 8) != Get32(ch[0] + 8)) return Fail(f, "Chan has different height");
  if (ch[2][2] != 10) return Fail(f, "Bits/chan != 10");
  if (Get32(ch[2] + 4) != Get32(ch[0] + 4)) return Fail(f, "Chan has different width");
  if (Get32(ch[2] + 8) != Get32(ch[0] + 8)) return Fail(f, "Chan has different height");

  // The header is untrusted: the size must be sane and the file must hold
  // every line before anything is allocated.
  const int64_t w = Get32(ch[0] + 4), height = Get32(ch[0] + 8);
  const int depth = params ? params->depthCode : -1;
  // Has to pass before the casts to int and the row vectors below, as the header can claim up to
  // 4294967295 in either direction.
  if (!imgread::SaneSize(w, height, depth, kDepth16)) return Fail(f, "Unsupported image size");
  const int64_t offset = Get32(h + 4);
  const int64_t lineBytes = 4 * w;
  const int64_t lineStep = lineBytes + Get32(h + 684);
  // The last line needs its pixels but not the extra bytes that lineStep adds, so a file that ends
  // right behind its last pixel passes.
  if (fseeko(f, 0, SEEK_END) != 0 || ftello(f) < offset + (height - 1) * lineStep + lineBytes)
    return Fail(f, "Could not read image data");

  const bool bottomUp = h[192] == 1;
  ImgBuffer* b = NewImgBuffer(static_cast<int>(w), static_cast<int>(height), depth, kDepth16);
  b->AllocAlpha(kAlphaRemoved);
  std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
  std::vector<uint16_t> row16(4 * static_cast<size_t>(w), 0);
  std::vector<uint8_t> row8(3 * static_cast<size_t>(w), 0);
  bool ok = true;
  for (int64_t i = 0; i < height; ++i) {
    int y = static_cast<int>(bottomUp ? height - 1 - i : i);
    // Once a read fails, ok stays false and the remaining lines are not tried; the buffer is still
    // returned, without a message.
    ok = ok && fseeko(f, offset + i * lineStep, SEEK_SET) == 0 &&
         std::fread(line.data(), 1, line.size(), f) == line.size();
    // A file that shrank under us: the lines it lacks read as black.
    if (!ok) std::fill(line.begin(), line.end(), 0);
    for (int64_t x = 0; x < w; ++x) {
      uint32_t word = Get32(&line[4 * x]);
      uint32_t r = word >> 22, g = (word >> 12) & 0x3FF, bl = (word >> 2) & 0x3FF;
      if (depth != kDepth8) {
        // Repeats the top bits of the 10-bit value at the bottom so that full scale is reached:
        // 1023 becomes 65472 + 63 = 65535, 512 becomes 32800. The fourth word keeps its initial 0.
        row16[4 * x + 0] = static_cast<uint16_t>(r * 64 + r / 16);
        row16[4 * x + 1] = static_cast<uint16_t>(g * 64 + g / 16);
        row16[4 * x + 2] = static_cast<uint16_t>(bl * 64 + bl / 16);
      } else {
        // 8-bit rows run blue, green, red, the reverse of the 16-bit rows. Dropping two bits takes
        // 1023 to 255.
        row8[3 * x + 0] = static_cast<uint8_t>(bl / 4);
        row8[3 * x + 1] = static_cast<uint8_t>(g / 4);
        row8[3 * x + 2] = static_cast<uint8_t>(r / 4);
      }
    }
    if (depth != kDepth8)
      b->PutRow16(0, y, static_cast<int>(w), row16.data());
    else
      b->PutRow8(0, y, static_cast<int>(w), row8.data());
  }
  std::fclose(f);
  return b;
}

// ---------------------------------------------------------------------------
// CineonMovieOutput

int CineonMovieOutput::AcceptsJob(const SaveSeqJob* job) {
  return job->rgb != 0 && job->depth == 0 && job->alpha == 0;
}

int CineonMovieOutput::AcceptsChannels(const SaveSeqJob* job) { return job->alpha == 0; }

int CineonMovieOutput::Configure(const SaveSeqJob* job) {
  width = job->width;
  height = job->height;
  pixelAspect = static_cast<float>(job->pixelAspect);
  return SetOutputPath(job->outputPath) ? 1 : 0;
}

int CineonMovieOutput::WriteStill(const char* path, ImgBuffer* buffer) {
  if (!buffer) return 0;
  const int w = buffer->Wid(), h = buffer->Hei();
  // Taken in 64 bits so that the product cannot wrap; a longer file would not fit the 32-bit
  // length field in the header.
  if (w <= 0 || h <= 0 || 4ll * w * h > 0xFFFFFFFFll - kImageOffset) return 0;
  std::FILE* f = OpenReplacing(path);
  if (!f) return 0;
  std::vector<uint8_t> header(kImageOffset);
  MakeHeader(header.data(), w, h, path, pixelAspect);
  bool ok = WriteAll(f, header.data(), header.size());
  std::vector<uint16_t> row16(4 * static_cast<size_t>(w));
  std::vector<uint8_t> line(4 * static_cast<size_t>(w));
  for (int y = 0; y < h && ok; ++y) {
    buffer->GetRow16(0, y, w, row16.data());
    for (int x = 0; x < w; ++x)
      Put32(&line[4 * x], Pack(row16[4 * x] / 64u, row16[4 * x + 1] / 64u, row16[4 * x + 2] / 64u));
    ok = WriteAll(f, line.data(), line.size());
  }
  // Reached after a failed write too, so that CloseReplacing gets to end what OpenReplacing began.
  ok = CloseReplacing(f, ok);
  return ok ? 1 : 0;
}

// Expects width x height pixels of 4 bytes without gaps between rows, red first; the fourth byte
// and the second argument are ignored.
int CineonMovieOutput::WriteFrame(const uint8_t* pixels, int) {
  char path[kPathChars];
  if (width <= 0 || height <= 0 || !ReplaceExtension(path, sizeof path, outputPath, "cin")) return 0;
  std::FILE* f = OpenReplacing(path);
  if (!f) return 0;
  std::vector<uint8_t> header(kImageOffset);
  MakeHeader(header.data(), width, height, outputPath, pixelAspect);
  bool ok = WriteAll(f, header.data(), header.size());
  std::vector<uint8_t> line(4 * static_cast<size_t>(width));
  // Full scale stays full scale: 255 gives 1020 + 3 = 1023, and 128 gives 514.
  auto ten = [](uint32_t v) { return v * 4 + v / 64; };
  for (int i = 0; i < height && ok; ++i) {
    // The given rows run bottom-up; the file starts with the top row.
    const uint8_t* src = pixels + 4 * static_cast<size_t>(width) * (height - 1 - i);
    for (int x = 0; x < width; ++x)
      Put32(&line[4 * x], Pack(ten(src[4 * x]), ten(src[4 * x + 1]), ten(src[4 * x + 2])));
    ok = WriteAll(f, line.data(), line.size());
  }
  ok = CloseReplacing(f, ok);
  // Works on outputPath itself, so it must follow the file name and header made from it above.
  AdvanceFrameNumber(outputPath, sizeof outputPath);
  return ok ? 1 : 0;
}

int CineonMovieOutput::Finish() { return 1; }
int CineonMovieOutput::IsSequence() { return 1; }
int CineonMovieOutput::SupportsAlpha() { return 0; }
const char* CineonMovieOutput::DefaultExtension() { return "cin"; }

BaseMovieOutput* NewCineonMovieOutput() { return new CineonMovieOutput; }
