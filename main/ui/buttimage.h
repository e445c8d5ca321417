// In-memory 32-bit images of the custom controls: raw pixels (red, green,
// blue, alpha, bottom row first) with an optional double-resolution
// companion, turned into a platform bitmap at the first draw.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/win32.h"

struct ButtBitmap {
  HBITMAP bitmap = nullptr;
  BITMAPINFOHEADER header{40, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  BITMAPINFOHEADER header2x{40, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  uint8_t* pixels = nullptr;
  uint8_t* pixels2x = nullptr;
  int32_t byteLength = 0;
  int32_t byteLength2x = 0;

  // From a BMP image in memory (headers, pixels at offset 54), 24 or 32
  // bits; 24-bit pixels get the given alpha. False for a bad image.
  static bool Load(ButtBitmap* b, const uint8_t* bmp, size_t size, int alpha);
  static bool Load2x(ButtBitmap* b, const uint8_t* bmp, size_t size, int alpha);
  static void Release(ButtBitmap* b);
  // The platform bitmap, made from the pixels at first use; null when none.
  static HBITMAP Ready(ButtBitmap* b);
};
