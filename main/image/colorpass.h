// The colour stages of frame preparation: ApplyColorMap runs the spec's
// colour map over the working rectangle, FixColor applies levels with their
// gamma, the exposure gain, the hue rotation and the saturation. Neither
// moves pixels.
//
// Both take the image with a borrowed flag (the caller still owns a
// borrowed image). A whole, owned image is changed in place; otherwise the
// result is a new image of the rectangle's size and the input's kind, with
// its metadata and alpha, wrapped in a capsule of the image's size when the
// rectangle is smaller; the input is then deleted unless borrowed, and the
// flag is cleared. With parallel set the rows go to the process pool.
#pragma once

#include <cstdint>
#include <vector>

#include "core/parallel.h"
#include "core/base/win32.h"

class ColorMap;
class ImgBuffer;
struct PrepSpecHolder;

// Levels (low, mid, high) map mid to one half with a gamma; high <= low
// leaves the levels out, and mid is kept strictly inside (low, high).
// exposure is in stops of 2^(exposure / 2); hue is in radians.
ImgBuffer* FixColor(PrepSpecHolder* holder, int parallel, ImgBuffer* img, int* borrowed, double low, double mid,
                    double high, double exposure, double saturation, double hue);
// The holder's spec's colour map over `work`; the image as it is without a
// map.
ImgBuffer* ApplyColorMap(PrepSpecHolder* holder, int parallel, ImgBuffer* img, int* borrowed, const RECT& work);

// Rows of a colour stage: where they are read and written, and each
// thread's scratch rows.
struct ColorRows {
  ImgBuffer* in = nullptr;
  ImgBuffer* out = nullptr;  // may be `in`
  int width = 0, x0 = 0, y0 = 0;
  bool copyAlpha = false;
  int rowBytes = 0;  // scratch bytes a thread
  // Pixel memory of an image changed in place, when it has 3 integer
  // samples a pixel: the levels table then runs over it directly.
  uint8_t* direct = nullptr;
  ptrdiff_t directStride = 0;
  std::vector<uint8_t> scratch;
  std::vector<uint8_t> alpha;
  void* Row(int thread) { return scratch.data() + static_cast<size_t>(thread) * rowBytes; }
  uint8_t* AlphaRow(int thread) { return alpha.data() + static_cast<size_t>(thread) * width; }
  // Copies row y's alpha from in to out when out has its own.
  void CopyAlpha(int y, int thread);
};

class FixColorTask : public ParallelTask {
 public:
  FixColorTask() = default;
  ~FixColorTask() override = default;
  void Run(int first, int count, int threadIndex) override;

  // The parameters for the output's kind (`kind`: 0 8-bit, 1 16-bit,
  // 2 float).
  void SetUp(int kind, double low, double mid, double high, double exposure, double saturation, double hue);
  // The levels-and-gain table of an integer kind (on the pool with threads).
  void BuildTables(int threads);
  // Entry i of the table whose top value is `top`.
  int TableEntry(int i, int top) const;

  int levelsOn = 0, exposureOn = 0, hueSatOn = 0;
  double saturation = 1, cosHue = 1, sinHue = 0;
  double low = 0, mid = 0.5, high = 1;
  float gain = 1;
  double gainD = 1;
  double gamma = 1;
  float gammaF = 1, invRange = 1;
  int kind = 0;
  ColorRows rows;
  std::vector<uint8_t> lut8;
  std::vector<uint16_t> lut8x2;  // two bytes at once
  std::vector<uint16_t> lut16;

 private:
  void HueSat(double* rgb) const;
};

class ColorMap3DTask : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  const ColorMap* map = nullptr;
  bool useFloat = false;
  ColorRows rows;
};
