// The rectilinear lens's backward mapping along a line of rays, shared by
// the plain loop and its AVX form. Both run the same operations in the same
// order (no contraction into FMA), so their results are bit-identical.
#pragma once

#include <cstdint>

// The rays o + i * step (any length) of one row and the lens constants.
struct LinearLensLine {
  double o[3], step[3];
  double F;                          // 1 / tan(lensfov / 2)
  double quadratic, cubic, quartic;  // the radial polynomial's terms, 0 without one
  double peak;                       // the ideal radius where the curve stops rising
  double aspect;                     // the image's width over its height
  double offset[2];                  // added to the points
  int peakKnown;
};

// Whether the radius itself is needed (an odd term); otherwise both forms
// work with its square and compare that with the peak's square.
inline int LinearLineNeedsRadius(const LinearLensLine& l) { return !(l.cubic == 0.0); }

// Rays first .. n - 1: the image point (x in half widths, y in half heights
// from the lens centre, then the offset added) and whether the lens sees
// the ray.
void MapBackLinearPlain(const LinearLensLine& l, int first, int n, double* x, double* y,
                        uint8_t* ok);
// The same for the first rays, four at a time; answers how many it did
// (a multiple of four). Only when ProcessorFeatures() has PF_AVX.
int MapBackLinearAvx(const LinearLensLine& l, int n, double* x, double* y, uint8_t* ok);
// The AVX form where the processor has it, the plain loop for the rest.
void MapBackLinear(const LinearLensLine& l, int n, double* x, double* y, uint8_t* ok);
