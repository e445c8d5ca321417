// The bilinear filter's shared steps, for its point form and its AVX row
// form, which must agree bit for bit.
#pragma once

#include <xmmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "duzeruzur/vsrender.h"
#include "prep/bilinearpx.h"

// One axis of the bilinear filter: the left (top) pixel and the weight of
// the next, or false outside. Positions before the first centre read the
// first pixel, from the last centre on the last two with all the weight on
// the last; between, the whole part is the floor. (The AVX2 form clamps
// the position to the centres first, which gives the same pixel and
// weight, -0 included.)
inline bool BilinearAxis(double p, int size, int* i, double* t) {
  if (!(p >= -1) || p >= size) return false;
  if (p < 0) {
    *i = 0, *t = 0;
    return true;
  }
  *i = static_cast<int>(p);
  if (*i == size - 1)
    *i = size - 2, *t = 1;
  else
    *t = p - *i;
  return true;
}

// What the bilinear filter reads of the source, taken once per call so a
// run of samples keeps it in registers.
struct BilinearSource {
  explicit BilinearSource(const DuzeRuzurer* vs)
      : rgb(vs->sourceRGB.data()),
        alpha(vs->sourceHasAlpha ? vs->sourceAlpha.data() : nullptr),
        w(vs->sourceSize[0]),
        h(vs->sourceSize[1]) {}
  const float* rgb;
  const uint8_t* alpha;
  int w, h;
};

// The blend of the 2 x 2 taps at pixel `at` with weights tx, ty of the
// right and lower taps: R, G, B in single precision as the warp's blend
// (prep/bilinearpx.h), within a few float roundings of the exact blend; the
// alpha blended alongside and rounded to the nearest level (255 without).
inline void BilinearBlend(const BilinearSource& s, size_t at, double tx, double ty, float c[4]) {
  const __m128 v = BilinearRGBA(s.rgb + 3 * at, s.alpha ? s.alpha + at : nullptr, s.w, static_cast<float>(tx),
                                static_cast<float>(ty));
  _mm_storeu_ps(c, v);
  c[3] = s.alpha ? static_cast<float>(std::lround(c[3])) : 255.0f;
}

// The next output row's samples land about one source row lower, whose
// lower taps the streams of a wandering row do not pick up: asked for now,
// they are in the cache then. Only a hint (it never faults), so the address
// is formed as an integer.
inline void PrefetchRowBelow(const float* bottom, size_t w) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(bottom) + 3 * w * sizeof(float)),
               _MM_HINT_T1);
}

// n bilinear samples of a source of at least 2 x 2 pixels into n RGBA
// quadruples, each BilinearBlend's.
void BilinearRowAVX(const BilinearSource& s, float* colours, const double* px, const double* py, int n);
void BilinearRowAVX(const BilinearSource& s, float* colours, const float* px, const float* py, int n);
// The same, eight samples at a time: only when ProcessorFeatures() has
// PF_AVX2 and BilinearRowsFitAVX2(s).
void BilinearRowAVX2(const BilinearSource& s, float* colours, const double* px, const double* py, int n);
void BilinearRowAVX2(const BilinearSource& s, float* colours, const float* px, const float* py, int n);
// The AVX2 form keeps pixel indices in 32-bit lanes and splits float
// positions in float lanes, where every column and row number is exact.
inline bool BilinearRowsFitAVX2(const BilinearSource& s) {
  return s.w < (1 << 24) && s.h < (1 << 24) && 3 * static_cast<int64_t>(s.w) * s.h < (int64_t{1} << 31);
}
