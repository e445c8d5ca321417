// The colour curves of a shot, Y, R, G, B and S in channel order 0 .. 4,
// and their pass over a frame.
//
// A curve is a list of samples (a corner's sample doubled) through which
// natural cubic splines pass: the list is cut into pieces wherever two
// neighbouring samples have the same input, and each piece is a spline of
// its own (one or two samples make a straight line). Outside its samples a
// curve holds its end values.
//
// Animated control points may cross or meet at a frame, so the samples are
// sorted by input first (equal inputs keep their order) and then cut at
// every equal pair, the first pair included; samples that are not finite
// are dropped.
//
// ApplyZazide maps the region of a frame through the enabled curves: 8-bit
// frames without S by tables (with Y a 10-bit luma indexing a gain table
// of 256 for 1.0, the colour in 12 bits), every other frame per pixel in
// float with the output clamped to [range min output, range max output].
#pragma once

#include <cstdint>
#include <vector>

#include "core/parallel.h"

class ImgBuffer;
class FetchSpec;

enum ZazideChannel { kZazideY = 0, kZazideR = 1, kZazideG = 2, kZazideB = 3, kZazideS = 4, kZazideChannels = 5 };

// Fills y2[0 .. m-1] with the second derivatives of each piece of the
// samples x, y (inputs in non-decreasing order).
void ZazidEpline(const double* x, const double* y, int m, double* y2);

// One curve ready to evaluate.
struct ZazideCurve {
  std::vector<double> x, y, y2;
  // Sorts and splits the m samples (see above).
  void Build(const double* xs, const double* ys, int m);
  // 0 without samples.
  double Value(double t) const;
  int Count() const { return static_cast<int>(x.size()); }
};

class ApplyZazideTask : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  int32_t flags = 0;
  double range[4] = {0, 0, 1, 1};
  ZazideCurve curves[kZazideChannels];
  ImgBuffer* source = nullptr;
  ImgBuffer* target = nullptr;
  int width = 0, x0 = 0, y0 = 0;
  bool floatPath = false;
  int rowStride8 = 0;
  std::vector<float> floatRows;
  std::vector<uint8_t> byteRows;
  std::vector<uint8_t> alphaRows;
  float outLow = 0, outHigh = 1;
  std::vector<uint8_t> byteLut;  // 768: B, G, R thirds (8-bit, no Y)
  std::vector<int16_t> lut12;    // 768: B, G, R thirds in 12 bits (8-bit, Y and a colour curve)
  std::vector<uint16_t> gainLut; // 1025: luma gain, 256 = 1.0 (8-bit with Y)

  // The tables of the 8-bit path from the curves and flags.
  void BuildTables();

 private:
  void Row8(int row, int thread);
  void RowFloat(int row, int thread);
  void PixelFloat(float* rgb) const;
};

// The frame through the spec's enabled curves (see the header comment).
// Returns the image itself when it was changed in place; a new image
// clears *borrowed, or deletes the input when *borrowed was 0.
ImgBuffer* ApplyZazide(const FetchSpec& spec, int parallelAllowed, ImgBuffer* image, int* borrowed);
