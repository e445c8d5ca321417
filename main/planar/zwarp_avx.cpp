// The eight-wide sample positions of a rectified row; the plain twin in
// zwarp.cpp does the same operations in the same order.
#include <immintrin.h>

#include "planar/zwarp_pvt.h"

#define QM_AVX __attribute__((target("avx")))

namespace zwarp_pvt {

namespace {

// (dT + dST s) t + (tl + dS s), as the plain Blend.
QM_AVX __m256 Blend(float tl, float dS, float dT, float dST, __m256 s, __m256 t) {
  const __m256 top = _mm256_add_ps(_mm256_set1_ps(tl), _mm256_mul_ps(_mm256_set1_ps(dS), s));
  return _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_set1_ps(dT), _mm256_mul_ps(_mm256_set1_ps(dST), s)), t),
                       top);
}

}  // namespace

QM_AVX void PositionsAvx(const Positions& p, int c0, int n, float t, ZPointBlock* pts) {
  constexpr int kN = ZPointBlock::kMax;
  const __m256 su = _mm256_set1_ps(p.su);
  const __m256 lane = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  // Columns as the plain loop forms them: the first 8, then steps of 8 and 16.
  __m256 s[kN / 8];
  s[0] = _mm256_add_ps(_mm256_mul_ps(su, _mm256_set1_ps((float)c0)), _mm256_mul_ps(su, lane));
  s[1] = _mm256_add_ps(s[0], _mm256_set1_ps(p.su * 8.0f));
  const __m256 step16 = _mm256_set1_ps(p.su * 16.0f);
  for (int g = 2; g < kN / 8; ++g) s[g] = _mm256_add_ps(s[g - 2], step16);
  const int groups = (n + 7) / 8;
  const __m256 tv = _mm256_set1_ps(t);
  const __m256 sx = _mm256_set1_ps(p.sx), sy = _mm256_set1_ps(p.sy);
  const __m256 ox = _mm256_set1_ps(p.ox), oy = _mm256_set1_ps(p.oy);
  if (p.is3D) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    for (int g = 0; g < groups; ++g) {
      const __m256 u = Blend(p.tl.u, p.dS.u, p.dT.u, p.dST.u, s[g], tv);
      const __m256 v = Blend(p.tl.v, p.dS.v, p.dT.v, p.dST.v, s[g], tv);
      const __m256 h = Blend(p.tl.w, p.dS.w, p.dT.w, p.dST.w, s[g], tv);
      const __m256 q = _mm256_div_ps(one, _mm256_add_ps(h, _mm256_and_ps(_mm256_cmp_ps(h, zero, _CMP_EQ_OQ), one)));
      _mm256_store_ps(pts->x + 8 * g, _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(sx, u), q), ox));
      _mm256_store_ps(pts->y + 8 * g, _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(sy, v), q), oy));
    }
  } else {
    for (int g = 0; g < groups; ++g) {
      const __m256 u = Blend(p.tl.u, p.dS.u, p.dT.u, p.dST.u, s[g], tv);
      const __m256 v = Blend(p.tl.v, p.dS.v, p.dT.v, p.dST.v, s[g], tv);
      _mm256_store_ps(pts->x + 8 * g, _mm256_add_ps(_mm256_mul_ps(sx, u), ox));
      _mm256_store_ps(pts->y + 8 * g, _mm256_add_ps(_mm256_mul_ps(sy, v), oy));
    }
  }
}

}  // namespace zwarp_pvt
