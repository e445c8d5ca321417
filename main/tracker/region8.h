// ImageRegion8: a rectangle of a frame with three bytes per pixel, the
// colour components in the order the fetch delivers them, the unit of the
// tracker's coarse search. Rows are padded to a multiple of 4 pixels and the
// padding is zero. The rectangle [x0, x1) x [y0, y1) is in frame pixels;
// caches compare rectangles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ImageRegion8 {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t stride = 0;  // pixels per buffer row, a multiple of 4
  std::vector<uint8_t> bytes;

  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
  // Sizes the buffer for [x0, x0 + w) x [y0, y0 + h), all bytes zero.
  void Reset(int left, int top, int w, int h) {
    x0 = left;
    y0 = top;
    x1 = left + w;
    y1 = top + h;
    stride = (w + 3) & ~3;
    bytes.assign(static_cast<size_t>(stride) * 3 * h, 0);
  }
  // Row y - y0 of the buffer (y in frame pixels).
  uint8_t* Row(int y) { return bytes.data() + static_cast<size_t>(y - y0) * stride * 3; }
  const uint8_t* Row(int y) const {
    return bytes.data() + static_cast<size_t>(y - y0) * stride * 3;
  }
};
