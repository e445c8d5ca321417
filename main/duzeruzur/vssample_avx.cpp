// The bilinear filter's row form with the AVX target: each sample goes
// through BilinearBlend, the point form's blend, so each result is the
// point form's, bit for bit; only these functions carry the AVX target.
#include <immintrin.h>

#include "duzeruzur/vssample_pvt.h"

#define QM_AVX __attribute__((target("avx")))

namespace {

template <class Coord>
QM_AVX void Row(const BilinearSource& s, float* colours, const Coord* px, const Coord* py, int n) {
  // Locals, so the stores to colours need not reload them.
  const size_t w = s.w;
  const int width = s.w, height = s.h;
  const float* rgb = s.rgb;
  for (int i = 0; i < n; ++i) {
    float* c = colours + 4 * i;
    int ix, iy;
    double tx, ty;
    if (!BilinearAxis(py[i], height, &iy, &ty) || !BilinearAxis(px[i], width, &ix, &tx)) {
      _mm_storeu_ps(c, _mm_setzero_ps());
      continue;
    }
    const size_t at = static_cast<size_t>(iy) * w + ix;
    PrefetchRowBelow(rgb + 3 * (at + w), w);
    BilinearBlend(s, at, tx, ty, c);
  }
}

}  // namespace

QM_AVX void BilinearRowAVX(const BilinearSource& s, float* colours, const double* px, const double* py, int n) {
  Row(s, colours, px, py, n);
}
QM_AVX void BilinearRowAVX(const BilinearSource& s, float* colours, const float* px, const float* py, int n) {
  Row(s, colours, px, py, n);
}
