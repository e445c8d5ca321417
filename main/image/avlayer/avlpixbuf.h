// Decoded images of the movie layer: one packed (never planar) block of
// pixels in a named pixel format, shared by reference count. A buffer a
// decoder hands out holds the decoded frame and makes its pixels when they
// are first asked for, on the asking thread: the conversion then runs
// beside other readers instead of inside the decoder's one-at-a-time turn.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "image/avlayer/avlasset.h"

struct AVFrame;
class AvlScalerPool;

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
  // A buffer of the frame's size whose pixels are converted from the frame
  // (a new reference to it is kept until then) when first asked for, with
  // a scaler from the pool. Null when the size or format is refused. Count 1.
  static AvlPixelBuffer* CreateDeferred(const AVFrame* frame, uint32_t pixelFormat,
                                        std::shared_ptr<AvlScalerPool> scalers);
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
  // The pixels, made first by the first caller of a deferred buffer (any
  // others wait for it); null when they could not be made.
  uint8_t* BaseAddress() { return deferred.load(std::memory_order_acquire) ? MakePixels() : data; }

  static int BytesPerPixel(uint32_t pixelFormat);

 private:
  AvlPixelBuffer() = default;
  ~AvlPixelBuffer();
  static AvlPixelBuffer* Shell(int width, int height, uint32_t pixelFormat);
  uint8_t* MakePixels();

  std::atomic<int> refs{1};
  int width = 0, height = 0, rowBytes = 0;
  uint32_t format = 0;
  uint8_t* data = nullptr;
  // A deferred buffer's frame and scalers until its pixels are made.
  std::atomic<bool> deferred{false};
  std::mutex making;
  AVFrame* source = nullptr;
  std::shared_ptr<AvlScalerPool> scalers;
};
