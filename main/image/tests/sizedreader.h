// A test's reader of a fixed size and length at 24 frames a second, an
// image list that allows parallel reads: the answers every reader a test
// builds gives alike. The test supplies ReadFrame.
#pragma once

#include "core/base/str.h"
#include "image/reader.h"

class SizedReader : public Reader {
 public:
  SizedReader(int w, int h, int frames) : width(w), height(h), frames(frames) {}
  int Open(Str*) override { return 1; }
  int Width() override { return width; }
  int Height() override { return height; }
  double FrameRate() override { return 24; }
  double ImageAspect() override { return double(width) / height; }
  int FrameCount() override { return frames; }
  int TypeCode() override { return kReaderImageList; }
  int AllowsParallelReads() override { return 1; }

  const int width, height, frames;
};
