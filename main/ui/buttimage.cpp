/*
 * Turns BMP images into RGBA pixels and holds them until Ready makes the platform bitmap, after
 * which the pixels are gone. Load and Load2x may come in either order, but both must precede the
 * first Ready to take effect.
 */
#include "ui/buttimage.h"

#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"
#include "platform/gdi.h"

namespace {
// Reads the header at offset 14 and the pixels at 54 into RGBA order.
bool LoadInto(BITMAPINFOHEADER* header, uint8_t** pixels, int32_t* length, const uint8_t* bmp,
              size_t size, int alpha) {
  if (!bmp || size < 54) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, bmp + 14, sizeof h);
  const int bits = h.biBitCount;
  // The 16384 limit keeps the byte count within 32 bits: 16384 * 16384 * 4 is 2 to the 30th.
  if ((bits != 24 && bits != 32) || h.biWidth <= 0 || h.biHeight <= 0 || h.biWidth > 16384 ||
      h.biHeight > 16384)
    return false;
  const size_t w = h.biWidth, rows = h.biHeight;
  // Rows of 24-bit pixels are padded to 4 bytes: 5 pixels take 15 bytes, stored as 16.
  const size_t srcRow = bits == 32 ? w * 4 : (w * 3 + 3) / 4 * 4;
  if ((size - 54) / rows < srcRow) return false;
  auto* out = static_cast<uint8_t*>(RetryMalloc(w * rows * 4));
  if (!out) return false;
  for (size_t y = 0; y < rows; ++y) {
    const uint8_t* src = bmp + 54 + y * srcRow;
    uint8_t* dst = out + y * w * 4;
    for (size_t x = 0; x < w; ++x, dst += 4) {
      const uint8_t* p = src + x * (bits / 8);
      dst[0] = p[2];
      dst[1] = p[1];
      dst[2] = p[0];
      dst[3] = bits == 32 ? p[3] : static_cast<uint8_t>(alpha);
    }
  }
  h.biBitCount = 32;
  *header = h;
  // The old pixels go only once the new ones are complete, so a failed load leaves the image
  // unchanged.
  std::free(*pixels);
  *pixels = out;
  *length = static_cast<int32_t>(w * rows * 4);
  return true;
}
}  // namespace

bool ButtBitmap::Load(ButtBitmap* b, const uint8_t* bmp, size_t size, int alpha) {
  return LoadInto(&b->header, &b->pixels, &b->byteLength, bmp, size, alpha);
}

bool ButtBitmap::Load2x(ButtBitmap* b, const uint8_t* bmp, size_t size, int alpha) {
  return LoadInto(&b->header2x, &b->pixels2x, &b->byteLength2x, bmp, size, alpha);
}

void ButtBitmap::Release(ButtBitmap* b) {
  if (b->bitmap) DeleteObject(b->bitmap);
  b->bitmap = nullptr;
  std::free(b->pixels);
  std::free(b->pixels2x);
  b->pixels = b->pixels2x = nullptr;
}

HBITMAP ButtBitmap::Ready(ButtBitmap* b) {
  if (!b) return nullptr;
  // Nothing is rebuilt while a bitmap exists; Release has to come before a reload.
  if (!b->bitmap && b->pixels) {
    b->bitmap = CreateBitmap(b->header.biWidth, b->header.biHeight, 1, 32, b->pixels);
    std::free(b->pixels);
    b->pixels = nullptr;
    // A companion that is not exactly twice the size is dropped.
    if (b->bitmap && b->pixels2x && b->header2x.biWidth == 2 * b->header.biWidth &&
        b->header2x.biHeight == 2 * b->header.biHeight) {
      SetBitmapBits2x(b->bitmap, b->pixels2x);  // takes them over
    } else {
      std::free(b->pixels2x);
    }
    b->pixels2x = nullptr;
  }
  return b->bitmap;
}
