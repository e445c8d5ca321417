// The colour curves the preparation benchmarks run: R, G and B through
// three points each, the curve range [0, 1].
#pragma once

#include "image/fetchspec.h"
#include "prep/zazide.h"

inline void BenchCurveSpec(FetchSpec* spec) {
  spec->curveParams[2] = spec->curveParams[3] = 1;
  const double xs[3] = {0, 0.4, 1}, ys[3][3] = {{0, 0.5, 1}, {0, 0.3, 1}, {0.1, 0.45, 0.9}};
  for (int k = kZazideR; k <= kZazideB; ++k) {
    spec->curveMask |= 1 << k;
    for (int i = 0; i < 3; ++i) {
      spec->curveX[k].Add(xs[i]);
      spec->curveY[k].Add(ys[k - kZazideR][i]);
    }
  }
}
