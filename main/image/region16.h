// ImageRegion16: a rectangular piece of an image with four unsigned 16-bit
// channels per pixel (8 bytes), the unit trackers read. The shot fills it
// from frames (frame pixels); the tracker up-samplers fill it in the finer
// grid (up-sampled coordinates).
//
// Pixel (x, y) of the view, x0 <= x < x1 and y0 <= y < y1, is buffer pixel
// offset + (y - y0) * stride + (x - x0). The buffer is owned by the record
// and holds `capacity` pixels plus 16 spare bytes.
#pragma once

#include <cstdint>

struct ImageRegion16 {
  uint16_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  int32_t stride = 0;    // pixels from one buffer row to the next
  int32_t offset = 0;    // the view's first pixel in the buffer
  int32_t capacity = 0;  // pixels the buffer holds
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t fullWidth = 0, fullHeight = 0;

  uint16_t* At(int x, int y) {
    return pixels + 4 * (offset + static_cast<int64_t>(y - y0) * stride + (x - x0));
  }
  const uint16_t* At(int x, int y) const {
    return pixels + 4 * (offset + static_cast<int64_t>(y - y0) * stride + (x - x0));
  }
};

// A record with a buffer of at least `capacity` pixels: `reuse` (kept when
// its buffer is large enough, else given one of exactly that capacity) or a
// new record. Allocation retries through the out-of-memory handler.
ImageRegion16* ReserveImageRegion16(ImageRegion16* reuse, int64_t capacity);
// ReserveImageRegion16 for a block of w x h pixels at (x0, y0) with the
// given stride, the view the whole block (offset 0, full size w x h).
ImageRegion16* ReserveRegionBlock(ImageRegion16* reuse, int x0, int y0, int w, int h, int stride);
// Frees the buffer, then the record; null is ignored.
void ReleaseImageRegion16(ImageRegion16* region);
