// Decoded images of the movie layer: one packed (never planar) block of
// pixels in a named pixel format, shared by reference count.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "image/avlayer/avlasset.h"

// Pixel formats, as the platform codes them.
enum : uint32_t {
  kAvlPixel32ARGB = 32,                   // bytes A, R, G, B
  kAvlPixel64RGBALE = AvlFourCC("l64r"),  // 16-bit little-endian R, G, B, A
  kAvlPixel64ARGBBE = AvlFourCC("b64a"),  // 16-bit big-endian A, R, G, B
};

class AvlPixelBuffer {
 public:
  // Null when the memory cannot be had. Count 1.
  static AvlPixelBuffer* Create(int width, int height, uint32_t pixelFormat);
  void Retain() { refs.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  int Width() const { return width; }
  int Height() const { return height; }
  uint32_t PixelFormat() const { return format; }
  int BytesPerRow() const { return rowBytes; }
  bool IsPlanar() const { return false; }
  // Pixels stay where they are for the buffer's life; locking only marks
  // read-only use.
  void LockBaseAddress() {}
  void UnlockBaseAddress() {}
  uint8_t* BaseAddress() { return data; }

  static int BytesPerPixel(uint32_t pixelFormat);

 private:
  AvlPixelBuffer() = default;
  ~AvlPixelBuffer();

  std::atomic<int> refs{1};
  int width = 0, height = 0, rowBytes = 0;
  uint32_t format = 0;
  uint8_t* data = nullptr;
};
