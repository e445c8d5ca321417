/*
 * Decodes 24-bit and 32-bit Targa files into an ImgBuffer and writes frames back out. Reading
 * checks footer and header, loads the pixel data into memory, then fills the buffer row by row;
 * ReadTargaFile adds the error report. Both writing paths meet in WriteTargaFrame: WriteStill
 * first turns a buffer into a bottom-up R, G, B, A block, while WriteFrame hands its pixels
 * straight on. Configure sets the size, aspect and flags they use, so it has to come first.
 */
#include "image/targa.h"

#include <sys/types.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/fileutil.h"
#include "core/base/replacing.h"
#include "image/dpx.h"
#include "image/imgbuffer.h"
#include "image/readbuf_pvt.h"

// Shared by all writers: the constructor and Configure read it, and EditSettings hands out its
// address together with that of the writer's own flag.
int TargaCompressDefault = 0;

namespace {

constexpr int kHeader = 18, kFooter = 26, kExtension = 495;
// The header stores each side in 16 bits.
constexpr int64_t kMaxSide = 65535;
// The array is 17 bytes with its terminating zero; reader and writer use just the 16 characters.
constexpr char kSignature[] = "TRUEVISION-XFILE";

uint16_t Little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Little32(const uint8_t* p) { return Little16(p) | uint32_t{Little16(p + 2)} << 16; }
// Higher bits are dropped, which PutLittle32 relies on for its low half: 0x00012345 becomes 45 23
// 01 00.
void PutLittle16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void PutLittle32(uint8_t* p, uint32_t v) { PutLittle16(p, v), PutLittle16(p + 2, v >> 16); }

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

// A short read counts as failure. The offset is absolute, so reads may come in any order.
bool ReadAt(std::FILE* f, int64_t at, void* to, size_t n) {
  return fseeko(f, at, SEEK_SET) == 0 && std::fread(to, 1, n, f) == n;
}

// The pixel stream of a run-length file; packets may run on from one row
// into the next, never past the data.
struct Packets {
  const uint8_t* data;
  size_t size, at = 0;
  int bpp;
  int left = 0;  // pixels of the current packet still to come
  bool repeat = false;

  // Yields one pixel, or false when the data ends early. The caller must pass the same untouched
  // array each time: a repeat packet stores its pixel once, and the later calls only count down.
  // Header 0x82 gives one stored pixel three times, header 0x01 two separately stored pixels.
  bool Next(uint8_t* pixel) {
    if (left == 0) {
      if (at >= size) return false;
      uint8_t h = data[at++];
      repeat = h & 0x80;
      left = (h & 0x7F) + 1;
      if (repeat) {
        if (at + bpp > size) return false;
        std::memcpy(pixel, data + at, bpp);
        at += bpp;
      }
    }
    if (!repeat) {
      if (at + bpp > size) return false;
      std::memcpy(pixel, data + at, bpp);
      at += bpp;
    }
    --left;
    return true;
  }
};

}  // namespace

ImgBuffer* ReadTargaImage(const char* path, const ReadOptions* options, const char** error) {
  *error = nullptr;
  FilePtr f(path ? OpenRegularFile(path) : nullptr);
  if (!f) return *error = "Could not open file", nullptr;
  if (fseeko(f.get(), 0, SEEK_END) != 0) return *error = "Could not read file footer", nullptr;
  const int64_t size = ftello(f.get());
  uint8_t foot[kFooter], h[kHeader];
  if (size < kFooter || !ReadAt(f.get(), size - kFooter, foot, kFooter))
    return *error = "Could not read file footer", nullptr;
  if (size < kHeader || !ReadAt(f.get(), 0, h, kHeader)) return *error = "Could not read header", nullptr;
  // Without the signature these bytes are ordinary file content, and the file is still read,
  // judged by its header alone.
  if (std::memcmp(foot + 8, kSignature, 16) == 0 && foot[24] == '.' && foot[25] == 0) {
    uint8_t ext[kExtension];
    uint32_t extAt = Little32(foot);
    if (extAt != 0 && !ReadAt(f.get(), extAt, ext, kExtension)) return *error = "Could not read extension area", nullptr;
  }
  const int type = h[2], bits = h[16], descriptor = h[17];
  if (type != 2 && type != 10) return *error = "Not a true color image", nullptr;
  if (h[1] != 0) return *error = "Can't read images with color map, not true color", nullptr;
  if (bits != 24 && bits != 32) return *error = "Image does not have 24 or 32 bits per pixel", nullptr;
  if (descriptor & 0x10) return *error = "Image runs right to left?", nullptr;
  const int w = Little16(h + 12), ht = Little16(h + 14), bpp = bits / 8;
  const int kind = options ? options->depthCode : -1;
  if (w == 0 || ht == 0 || !imgread::SaneSize(w, ht, kind, kDepth8)) return *error = "Image size does not fit", nullptr;
  // h[0] is the length of an identification field between header and pixels, so a value of 10 puts
  // the pixels at byte 28. It can point past the end of the file, hence the signed subtraction and
  // the test for available <= 0 below.
  const int64_t dataAt = kHeader + int64_t{h[0]};
  const int64_t raw = int64_t{w} * ht * bpp;
  // Uncompressed data must all be there; coded data is at most the rest.
  const int64_t available = size - dataAt;
  if (available <= 0 || (type == 2 && available < raw)) return *error = "Error while reading image data", nullptr;
  // A repeat packet of a header and one pixel makes at most 128 pixels, so
  // coded data holds no more than that many pixels per packet's bytes.
  if (type == 10 && int64_t{w} * ht > available / (1 + bpp) * 128 + 128)
    return *error = "Error while reading image data", nullptr;
  // The cap keeps trailing data from being loaded without cutting off valid coding. The worst case
  // is a header for every pixel, 4 bytes for 3 at 24 bits: a 10 x 10 image has 300 raw bytes, at
  // most 400 coded, and a cap of 588.
  std::vector<uint8_t> data(type == 2 ? raw : std::min<int64_t>(available, raw + raw / 2 + ht + 128));
  if (!ReadAt(f.get(), dataAt, data.data(), data.size())) return *error = "Error while reading image data", nullptr;

  // Held by a smart pointer until the end, so a stream that breaks off midway frees the
  // half-filled buffer.
  std::unique_ptr<ImgBuffer> b(NewImgBuffer(w, ht, kind, kDepth8));
  const bool keepAlpha = options && options->alphaRequest;
  // Alpha that was asked for but is not in a 24-bit file is marked as removed rather than
  // invented. The format is then asked back from the buffer, and alpha rows are stored only if it
  // is a plane.
  b->AllocAlpha(keepAlpha ? (bpp == 4 ? kAlphaPlane : kAlphaRemoved) : kAlphaNone);
  const bool alpha = b->GetAlphaFormat() == kAlphaPlane;
  const bool topFirst = descriptor & 0x20;
  std::vector<uint8_t> bgr(3 * static_cast<size_t>(w)), a(w);
  Packets packets{data.data(), data.size(), 0, bpp};
  uint8_t pixel[4] = {0, 0, 0, 255};
  for (int k = 0; k < ht; ++k) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = pixel;
      if (type == 10) {
        if (!packets.Next(pixel)) return *error = "Error while reading image data", nullptr;
      } else {
        p = &data[(static_cast<size_t>(k) * w + x) * bpp];
      }
      std::memcpy(&bgr[3 * x], p, 3);
      a[x] = bpp == 4 ? p[3] : 255;
    }
    // Row 0 is the top of the picture. Without the top-first bit, the first row in the file goes
    // to row ht - 1.
    const int row = topFirst ? k : ht - 1 - k;
    b->PutRow8(0, row, w, bgr.data());
    if (alpha) b->PutAlphaRow(0, row, w, a.data());
  }
  return b.release();
}

ImgBuffer* ReadTargaFile(const char* path, const ReadOptions* options) {
  const char* error = nullptr;
  ImgBuffer* b = ReadTargaImage(path, options, &error);
  if (!b && error) imgread::ReportReadFailure(kTargaReaderCaption, error);
  return b;
}

namespace {

// Returns 0 so that callers can report and fail in one statement.
int Fail(const char* text) {
  imgread::ReportReadFailure(kTargaWriterCaption, text);
  return 0;
}

// Appends the packets of one row of f 4-byte pixels.
void EncodeRow(const uint8_t* row, int f, int bpp, std::vector<uint8_t>* out) {
  // Compares all four bytes even when the fourth is not written. Pixels differing only there do
  // not join a run, which costs space but not correctness.
  auto same = [&](int i, int j) { return std::memcmp(row + 4 * i, row + 4 * j, 4) == 0; };
  auto pixel = [&](int i) {
    const uint8_t* p = row + 4 * i;
    uint8_t v[4] = {p[2], p[1], p[0], p[3]};
    out->insert(out->end(), v, v + bpp);
  };
  int i = 0;
  while (i < f) {
    const int left = f - i;
    // Two equal pixels already pay for a repeat packet. The row A A A B C gives 0x82 A, then 0x01
    // B C: 11 bytes at 24 bits instead of 15.
    if (left >= 2 && same(i, i + 1)) {
      int count = 2;
      while (count < 128 && count < left && same(i, i + count)) ++count;
      out->push_back(static_cast<uint8_t>((count - 1) | 0x80));
      pixel(i);
      i += count;
    } else {
      // A literal packet ends at 128 pixels, the most its seven count bits can express, or just
      // before the next equal pair, which then starts a repeat packet. The test i + count + 1 < f
      // keeps that look-ahead inside the row.
      const int most = left <= 127 ? left : 128;
      int count = 1;
      while (count < most && !(i + count + 1 < f && same(i + count, i + count + 1))) ++count;
      out->push_back(static_cast<uint8_t>(count - 1));
      for (int k = 0; k < count; ++k) pixel(i + k);
      i += count;
    }
  }
}

}  // namespace

int WriteTargaFrame(TargaMovieOutput* writer, const char* path, const uint8_t* pixels) {
  const int w = writer->width, ht = writer->height;
  if (w <= 0 || ht <= 0 || w > kMaxSide || ht > kMaxSide || !PixelBlockFits(w, ht, 4, 1))
    return Fail("Image is too large for a Targa file");
  if (!path || !pixels) return 0;
  ReplacingStream f(path);
  if (!f) return Fail("Could not open output file");
  const bool alpha = writer->alphaFlag != 0;
  const int bpp = alpha ? 4 : 3;
  uint8_t h[kHeader] = {};
  h[2] = writer->compress ? 10 : 2;
  PutLittle16(h + 12, w);
  PutLittle16(h + 14, ht);
  h[16] = static_cast<uint8_t>(8 * bpp);
  // 32 is the top-first bit the reader tests as 0x20; 40 adds the count of 8 alpha bits.
  h[17] = alpha ? 40 : 32;
  if (std::fwrite(h, 1, kHeader, f.get()) != kHeader) return Fail("Could not write header");
  std::vector<uint8_t> data;
  // Only a starting capacity. The vector grows if coding needs more, and clear() keeps the memory
  // for the next row.
  data.reserve(static_cast<size_t>(w) * bpp + 64);
  int64_t written = kHeader;
  for (int k = ht - 1; k >= 0; --k) {  // the top row first
    const uint8_t* row = pixels + 4 * static_cast<size_t>(w) * k;
    data.clear();
    if (writer->compress) {
      EncodeRow(row, w, bpp, &data);
    } else {
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = row + 4 * x;
        uint8_t v[4] = {p[2], p[1], p[0], p[3]};
        data.insert(data.end(), v, v + bpp);
      }
    }
    if (std::fwrite(data.data(), 1, data.size(), f.get()) != data.size())
      return Fail("Error while writing image data");
    written += static_cast<int64_t>(data.size());
  }
  // The byte count is also the offset of the extension area, which the footer holds in 32 bits. An
  // uncompressed 2 x 2 image at 24 bits gives 18 + 12 = 30.
  if (std::ferror(f.get()) || written > 0xFFFFFFFFll) return Fail("Error while writing image data");
  uint8_t ext[kExtension] = {};
  PutLittle16(ext, kExtension);
  std::memcpy(ext + 426, "Quillmere", 9);
  ext[469] = ' ';
  // The aspect is stored as a fraction over 1000, rounded: 1.0 becomes 1000/1000.
  PutLittle16(ext + 474, static_cast<uint32_t>(std::lround(writer->pixelAspect * 1000.0)));
  PutLittle16(ext + 476, 1000);
  ext[494] = alpha ? 3 : 0;
  if (std::fwrite(ext, 1, kExtension, f.get()) != kExtension) return Fail("Could not write extension area");
  uint8_t foot[kFooter] = {};
  PutLittle32(foot, static_cast<uint32_t>(written));
  std::memcpy(foot + 8, kSignature, 16);
  // foot[25] stays 0 from the initializer, as the reader's signature test requires.
  foot[24] = '.';
  // Closing is part of the success test, because buffered bytes may fail to reach the disk only
  // then.
  if (std::fwrite(foot, 1, kFooter, f.get()) != kFooter || !f.Close())
    return Fail("Could not write file footer");
  return 1;
}

TargaMovieOutput::TargaMovieOutput() : compress(TargaCompressDefault) {}

// Exactly one of colour and depth must be requested; both or neither is refused.
int TargaMovieOutput::AcceptsJob(const SaveSeqJob* job) { return job && (job->rgb != 0) != (job->depth != 0) ? 1 : 0; }
int TargaMovieOutput::AcceptsChannels(const SaveSeqJob* job) { return job && (!job->alpha || job->rgb) ? 1 : 0; }

int TargaMovieOutput::Configure(const SaveSeqJob* job) {
  // The path is set first, so a refused path leaves size and flags as they were.
  if (!job || !SetOutputPath(job->outputPath)) return 0;
  width = job->width;
  height = job->height;
  pixelAspect = static_cast<float>(job->pixelAspect);
  alphaFlag = job->alpha;
  compress = ParseFlagSetting(job->compression, "tga: %d", TargaCompressDefault);
  return 1;
}

int TargaMovieOutput::WriteStill(const char* path, ImgBuffer* buffer) {
  // A larger buffer is accepted and only its first width x height pixels are written; a smaller
  // one would be read outside its rows.
  if (!path || !buffer || buffer->Wid() < width || buffer->Hei() < height) return 0;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || !PixelBlockFits(width, height, 4, 1))
    return Fail("Image is too large for a Targa file");
  const size_t w = width;
  std::vector<uint8_t> block(4 * w * height), bgr(3 * w), a(w);
  for (int y = 0; y < height; ++y) {
    buffer->GetRow8(0, y, width, bgr.data());
    if (alphaFlag) buffer->GetAlphaRow(0, y, width, a.data());
    // With height 3, row 0 lands in block row 2, which WriteTargaFrame writes first.
    uint8_t* out = &block[4 * w * (height - 1 - y)];  // the block runs bottom-up
    for (size_t x = 0; x < w; ++x) {
      out[4 * x] = bgr[3 * x + 2];
      out[4 * x + 1] = bgr[3 * x + 1];
      out[4 * x + 2] = bgr[3 * x];
      out[4 * x + 3] = alphaFlag ? a[x] : 255;
    }
  }
  return WriteTargaFrame(this, path, block.data());
}

int TargaMovieOutput::WriteFrame(const uint8_t* pixels, int) {
  char path[kPathChars];
  int ok = 0;
  if (ReplaceExtension(path, sizeof path, outputPath, "tga")) ok = WriteTargaFrame(this, path, pixels);
  // The number advances after a failed write too, so later frames keep their own numbers.
  AdvanceFrameNumber(outputPath, sizeof outputPath);
  return ok;
}

// Nothing is left to do, since each frame is a complete file closed by WriteTargaFrame.
int TargaMovieOutput::Finish() { return 1; }

void TargaMovieOutput::EditSettings(HWND owner, Str* settings) {
  AskFlagSetting(owner, settings, "tga: %d", "Write compressed Targa files? ", kTargaWriterCaption,
                 &TargaCompressDefault, &compress);
}

int TargaMovieOutput::HasSettings() { return 1; }
int TargaMovieOutput::IsSequence() { return 1; }
int TargaMovieOutput::SupportsAlpha() { return 1; }
const char* TargaMovieOutput::DefaultExtension() { return "tga"; }
