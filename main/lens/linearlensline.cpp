/*
 * Maps a row of rays to image points through the rectilinear lens and its radial polynomial.
 * MapBackLinear lets the AVX form do the leading groups of four and the plain loop finish the row,
 * so the order of operations must stay the same in both.
 */
#include "lens/linearlensline.h"

#include <cmath>

#include "core/cpufeatures.h"

void MapBackLinearPlain(const LinearLensLine& l, int first, int n, double* x, double* y,
                        uint8_t* ok) {
  const double negF = -l.F, peak2 = l.peak * l.peak;
  const int odd = LinearLineNeedsRadius(l);
  // A level row keeps its depth: one division for all of it.
  const int level = l.step[2] == 0.0;
  // Used only for a level row; otherwise each ray divides by its own depth.
  const double sLevel = negF / l.o[2];
  for (int i = first; i < n; ++i) {
    const double fi = static_cast<double>(i);
    const double d0 = l.o[0] + fi * l.step[0];
    const double d1 = l.o[1] + fi * l.step[1];
    const double d2 = l.o[2] + fi * l.step[2];
    const double s = level ? sLevel : negF / d2;
    double px = s * d0, py = -s * d1;
    const double r2 = px * px + py * py;
    double poly;
    bool beyond;
    if (odd) {
      const double r = std::sqrt(r2);
      poly = (l.quadratic + l.cubic * r) + l.quartic * r2;
      beyond = r > l.peak;
    } else {
      poly = l.quadratic + l.quartic * r2;
      beyond = r2 > peak2;
    }
    // The distorted radius over the ideal one: 1 at the centre.
    const double f = 1.0 + r2 * poly;
    px = px * f;
    py = py * f;
    // x and y are written even for a ray the lens does not see, so ok has to be checked before
    // using them.
    ok[i] = !(l.peakKnown && beyond) && d2 < 0.0;
    x[i] = px + l.offset[0];
    y[i] = py * l.aspect + l.offset[1];
  }
}

void MapBackLinear(const LinearLensLine& l, int n, double* x, double* y, uint8_t* ok) {
  // With AVX and n = 10, done is 8 and the plain loop takes rays 8 and 9.
  const int done = (ProcessorFeatures() & PF_AVX) ? MapBackLinearAvx(l, n, x, y, ok) : 0;
  MapBackLinearPlain(l, done, n, x, y, ok);
}
