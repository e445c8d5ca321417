// The parallel task that burns the burn-in label into the rows of an image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/parallel.h"

class ImgBuffer;

class BurnImgTask : public ParallelTask {
public:
  // `threads` row buffers, one per pool thread.
  BurnImgTask(ImgBuffer* source, ImgBuffer* target, const char* label, const unsigned char* stripPixels, int stripWidth,
              int stripHeight, int threads);
  ~BurnImgTask() override;
  BurnImgTask(const BurnImgTask&) = delete;
  BurnImgTask& operator=(const BurnImgTask&) = delete;

  void Run(int first, int count, int threadIndex) override;

  ImgBuffer* source;
  ImgBuffer* target;
  const char* label;
  int length;
  const unsigned char* glyphPixels;  // strip rows bottom first, 4 bytes a pixel
  size_t stripStride;
  int x, y;  // top-left of the first glyph
  int glyphW, glyphH;
  int width, height;
  uint8_t* rows = nullptr;
  size_t rowSize = 0;
  int threads;
};
