/*
 * Reads the flattened image of an RGB PSD file into a buffer. ReadPSDFile checks the header, steps
 * over three length-prefixed sections, and loads the colour planes, raw or unpacked by
 * UnpackPSDRow. Planes are stored one after another, so they are all held in memory before rows
 * are interleaved and put into the buffer. Sizes are checked against the file's length before the
 * planes are allocated, and each failure gives null, with the file and buffer released by their
 * unique_ptrs.
 */
#include "image/psd.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/base/fileutil.h"
#include "image/imgbuffer.h"
#include "image/readbuf_pvt.h"

namespace {

constexpr int kHeader = 26;

uint16_t Big16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Big32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

// Seeks every time, so callers track their own offset; a short read counts as failure.
bool ReadAt(std::FILE* f, int64_t at, void* to, size_t n) {
  return fseeko(f, at, SEEK_SET) == 0 && std::fread(to, 1, n, f) == n;
}

}  // namespace

// Unpacks one PackBits row and needs exactly width bytes from it. With width 5, the bytes FE 41 01
// 42 43 give 41 three times (n = -2, 1 - n = 3), then the two literals 42 43. Input left over once
// the row is full is ignored.
bool UnpackPSDRow(const uint8_t* in, size_t length, uint8_t* out, int width) {
  size_t at = 0;
  int x = 0;
  while (x < width) {
    if (at >= length) return false;
    const int n = static_cast<int8_t>(in[at++]);
    // -128 is PackBits' no-op and produces nothing.
    if (n == -128) continue;
    if (n >= 0) {
      if (at + n + 1 > length) return false;
      if (x + n + 1 > width) return false;  // past the width: the row ends short
      std::memcpy(out + x, in + at, n + 1);
      at += n + 1;
      x += n + 1;
    } else {
      if (at >= length) return false;
      if (x + 1 - n > width) return false;
      std::memset(out + x, in[at++], 1 - n);
      x += 1 - n;
    }
  }
  return true;
}

ImgBuffer* ReadPSDFile(const char* path, const ReadOptions* options) {
  FilePtr f(path ? OpenRegularFile(path) : nullptr);
  if (!f || fseeko(f.get(), 0, SEEK_END) != 0) return nullptr;
  const int64_t size = ftello(f.get());
  uint8_t h[kHeader];
  if (size < kHeader || !ReadAt(f.get(), 0, h, kHeader)) return nullptr;
  const int channels = Big16(h + 12), bits = Big16(h + 22);
  const int64_t ht = Big32(h + 14), w = Big32(h + 18);
  // The signature is followed by version 1, and colour mode 3 is RGB.
  if (std::memcmp(h, "8BPS", 4) != 0 || Big16(h + 4) != 1 || Big16(h + 24) != 3) return nullptr;
  if (bits != 8 && bits != 16 && bits != 32) return nullptr;
  const int kind = options ? options->depthCode : -1;
  const int native = bits == 8 ? kDepth8 : bits == 16 ? kDepth16 : kDepthFloat;
  // Red, green and blue are channels 1 to 3: fewer cannot be an RGB image.
  if (channels < 3 || w <= 0 || ht <= 0 || !imgread::SaneSize(w, ht, kind, native)) return nullptr;
  int64_t at = kHeader;
  for (int section = 0; section < 3; ++section) {
    uint8_t len[4];
    if (!ReadAt(f.get(), at, len, 4)) return nullptr;
    // The sum is kept in 64 bits, so a length near 4 GB cannot wrap and slip under the size test.
    at += 4 + int64_t{Big32(len)};
    if (at > size) return nullptr;
  }
  uint8_t code[2];
  if (!ReadAt(f.get(), at, code, 2)) return nullptr;
  at += 2;
  const int compression = Big16(code);
  // 0 is raw data and 1 is PackBits, which is taken for 8-bit samples only.
  if (compression != 0 && !(compression == 1 && bits == 8)) return nullptr;

  const bool keepAlpha = options && options->alphaRequest;
  // The fourth channel counts as alpha only when there are exactly four; with more, the extra
  // channels are passed over.
  const bool alpha = keepAlpha && channels == 4;
  const int used = alpha ? 4 : 3;
  const int bytes = bits / 8;
  const int64_t planeBytes = w * ht * bytes;
  // The planes start empty and are sized only after the length checks below.
  std::vector<std::vector<uint8_t>> planes(used, std::vector<uint8_t>());
  if (compression == 0) {
    if (at + planeBytes * channels > size) return nullptr;  // every plane must be there
    for (int c = 0; c < used; ++c) {
      planes[c].resize(planeBytes);
      if (!ReadAt(f.get(), at + c * planeBytes, planes[c].data(), planeBytes)) return nullptr;
    }
  } else {
    // The table holds a two-byte packed length for every row of every channel, including the
    // channels that are not used.
    const int64_t rows = int64_t{channels} * ht;
    if (at + 2 * rows > size) return nullptr;
    std::vector<uint8_t> counts(2 * rows);
    if (!ReadAt(f.get(), at, counts.data(), counts.size())) return nullptr;
    at += 2 * rows;
    int64_t packed = 0;
    // Bounds a packed row a little above what literal runs need: a width of 1000 gives 1007 + 10 =
    // 1017, and a count of 1017 or more is refused.
    const int64_t limit = w * 129 / 128 + 10;
    for (int64_t r = 0; r < rows; ++r) {
      const int n = Big16(&counts[2 * r]);
      if (n >= limit) return nullptr;
      packed += n;
    }
    // A packed run of two bytes makes at most 128: rows that could not
    // reach their width are refused before the planes are made.
    if (at + packed > size || packed < rows * 2 * ((w + 127) / 128)) return nullptr;
    std::vector<uint8_t> data(packed);
    if (!ReadAt(f.get(), at, data.data(), data.size())) return nullptr;
    size_t from = 0;
    for (int c = 0; c < channels; ++c) {
      if (c < used) planes[c].resize(planeBytes);
      for (int64_t y = 0; y < ht; ++y) {
        const int n = Big16(&counts[2 * (c * ht + y)]);
        if (c < used && !UnpackPSDRow(&data[from], n, &planes[c][y * w], static_cast<int>(w))) return nullptr;
        // Advances by the table's length and not by what was unpacked, so spare bytes in one row
        // do not shift the next.
        from += n;
      }
    }
  }

  const int wi = static_cast<int>(w), hi = static_cast<int>(ht);
  std::unique_ptr<ImgBuffer> b(NewImgBuffer(wi, hi, kind, native));
  b->AllocAlpha(keepAlpha ? (channels == 4 ? kAlphaPlane : kAlphaRemoved) : kAlphaNone);
  std::vector<uint8_t> bgr(3 * w), a(w);
  std::vector<uint16_t> rgb16(4 * w);
  std::vector<float> rgb(3 * w);
  for (int y = 0; y < hi; ++y) {
    const size_t row = static_cast<size_t>(y) * wi;
    for (int x = 0; x < wi; ++x) {
      const size_t i = row + x;
      if (bits == 8) {
        // Plane 0 is red and goes to byte 2, giving the B, G, R order PutRow8 takes.
        for (int k = 0; k < 3; ++k) bgr[3 * x + 2 - k] = planes[k][i];
        if (alpha) a[x] = planes[3][i];
      } else if (bits == 16) {
        for (int k = 0; k < 3; ++k) rgb16[4 * x + k] = Big16(&planes[k][2 * i]);
        rgb16[4 * x + 3] = 0;
        // Samples are stored high byte first, so this is the high byte of the 16-bit alpha.
        if (alpha) a[x] = planes[3][2 * i];
      } else {
        for (int k = 0; k < 4 && k < used; ++k) {
          // The big-endian bytes are put together as an integer and its bits copied into a float,
          // which avoids a pointer cast between the types.
          uint32_t bitsOf = Big32(&planes[k][4 * i]);
          float v;
          std::memcpy(&v, &bitsOf, 4);
          // Colour stays unclamped float, while alpha is scaled to 8 bits, 1.0 becoming 255.
          if (k < 3) rgb[3 * x + k] = v;
          else a[x] = static_cast<uint8_t>(imgread::ClampRound(255.0 * v, 255));
        }
      }
    }
    if (bits == 8) b->PutRow8(0, y, wi, bgr.data());
    else if (bits == 16) b->PutRow16(0, y, wi, rgb16.data());
    else b->PutRowFloat(0, y, wi, rgb.data());
    if (alpha) b->PutAlphaRow(0, y, wi, a.data());
  }
  const double r = options ? options->exposureStops : 0;
  // Exposure changes the white level only for 32-bit files, after the rows are in; zero stops
  // leave the level alone.
  if (bits == 32 && r != 0) b->SetWhiteLevel(imgread::RangeGain(r));
  return b.release();
}
