// The AVX2 form of the warp map's row projection. Only this file is
// compiled for the instructions (a target attribute); four pixels go in four
// double lanes through the plain loop's operations in its order, so the
// positions are bit-identical.
#include <immintrin.h>

#include <cmath>

#include "prep/warpmap_pvt.h"

#define QM_AVX2 __attribute__((target("avx2")))

QM_AVX2 int ProjectRowAvx2(const double m[9], int x0, double sx, double cx, double y, int n,
                           double k1, double k2, double* out) {
  const bool scaled = !(k1 == 1 && k2 == 1);
  const __m256d vk1 = _mm256_set1_pd(k1), vk2 = _mm256_set1_pd(k2);
  const bool affine = ProjectsAffinely(m);
  const __m256d ry0 = _mm256_set1_pd(m[1] * y), ry1 = _mm256_set1_pd(m[4] * y);
  const __m256d ry2 = _mm256_set1_pd(m[7] * y);
  const __m256d m0 = _mm256_set1_pd(m[0]), m3 = _mm256_set1_pd(m[3]), m6 = _mm256_set1_pd(m[6]);
  const __m256d m2 = _mm256_set1_pd(m[2]), m5 = _mm256_set1_pd(m[5]), m8 = _mm256_set1_pd(m[8]);
  const __m256d vsx = _mm256_set1_pd(sx), vcx = _mm256_set1_pd(cx);
  const __m256d nan = _mm256_set1_pd(std::nan("")), zero = _mm256_setzero_pd();
  // Pixel columns (sx 1, cx 0) are x itself: whole numbers stepped by 4
  // exactly, as (x0 + i) 1 + 0 gives them.
  const bool columns = sx == 1 && cx == 0;
  __m256d col = _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(x0), _mm_setr_epi32(0, 1, 2, 3)));
  const __m256d four = _mm256_set1_pd(4);
  int i = 0;
  for (; i + 4 <= n; i += 4, col = _mm256_add_pd(col, four)) {
    const __m256d x = columns ? col : _mm256_add_pd(_mm256_mul_pd(col, vsx), vcx);
    const __m256d r0 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m0, x), ry0), m2);
    const __m256d r1 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m3, x), ry1), m5);
    const __m256d r2 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m6, x), ry2), m8);
    __m256d px = r0, py = r1;
    if (!affine) {
      const __m256d in = _mm256_cmp_pd(r2, zero, _CMP_GT_OQ);
      px = _mm256_blendv_pd(nan, _mm256_div_pd(r0, r2), in);
      py = _mm256_blendv_pd(nan, _mm256_div_pd(r1, r2), in);
    }
    if (scaled) {
      px = _mm256_mul_pd(_mm256_mul_pd(px, vk1), vk2);
      py = _mm256_mul_pd(_mm256_mul_pd(py, vk1), vk2);
    }
    // Interleaved (x, y) pairs.
    const __m256d lo = _mm256_unpacklo_pd(px, py), hi = _mm256_unpackhi_pd(px, py);
    _mm256_storeu_pd(out + 2 * i, _mm256_permute2f128_pd(lo, hi, 0x20));
    _mm256_storeu_pd(out + 2 * i + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
  }
  return i;
}

QM_AVX2 int LensToBaseRowAvx2(double unitInv, double hx, double hy, double cx, double cy, int n,
                              double* xy) {
  // Two interleaved points a register: (x0 y0 x1 y1).
  const __m256d u = _mm256_set1_pd(unitInv), h = _mm256_setr_pd(hx, hy, hx, hy);
  const __m256d c = _mm256_setr_pd(cx, cy, cx, cy);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    double* p = xy + 2 * i;
    const __m256d a = _mm256_loadu_pd(p), b = _mm256_loadu_pd(p + 4);
    _mm256_storeu_pd(p, _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(a, u), h), c));
    _mm256_storeu_pd(p + 4, _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(b, u), h), c));
  }
  return i;
}
