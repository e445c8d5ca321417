// The four-wide twin of ProjectBlockPlain (jeoprobes.cpp): the same
// operations in the same order on four probes at a time.
#include <immintrin.h>

#include "geoh/jeoproject_pvt.h"

// The attribute enables AVX for this function alone, so calling it on a processor without AVX is
// an illegal instruction; the choice has to be made before the call.
#define QM_AVX __attribute__((target("avx")))

namespace jeoproject_pvt {

QM_AVX void ProjectBlockAvx(const Params& p, const double* x, const double* y, const double* z, int n, double* u,
                            double* v, uint64_t* valid) {
  const __m256d one = _mm256_set1_pd(1.0), nearL = _mm256_set1_pd(p.nearLimit);
  const __m256d k = _mm256_set1_pd(p.k), aspect = _mm256_set1_pd(p.aspect), twoThirds = _mm256_set1_pd(2.0 / 3.0);
  const __m256d zero = _mm256_setzero_pd();
  __m256d m[12];
  for (int i = 0; i < 12; ++i) m[i] = _mm256_set1_pd(p.m[i]);
  const __m256d sx = _mm256_set1_pd(p.scale[0]), sy = _mm256_set1_pd(p.scale[1]);
  const __m256d ox = _mm256_set1_pd(p.offset[0]), oy = _mm256_set1_pd(p.offset[1]);
  const __m256d lox = _mm256_set1_pd(p.lo[0]), loy = _mm256_set1_pd(p.lo[1]);
  const __m256d hix = _mm256_set1_pd(p.hi[0]), hiy = _mm256_set1_pd(p.hi[1]);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d px = _mm256_loadu_pd(x + i), py = _mm256_loadu_pd(y + i), pz = _mm256_loadu_pd(z + i);
    // Points are row vectors, with m[9] to m[11] as the translation. The products are added
    // strictly left to right, without fused multiply-add, which rounds once instead of twice and
    // would break the bit match with the plain twin.
    __m256d a = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(px, m[0]), _mm256_mul_pd(py, m[3])),
                                            _mm256_mul_pd(pz, m[6])), m[9]);
    __m256d b = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(px, m[1]), _mm256_mul_pd(py, m[4])),
                                            _mm256_mul_pd(pz, m[7])), m[10]);
    const __m256d d = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(px, m[2]), _mm256_mul_pd(py, m[5])),
                                                  _mm256_mul_pd(pz, m[8])), m[11]);
    // The ordered compare is false for NaN, so a NaN depth is invalid. Failed lanes still go
    // through the divisions below; only the mask tells their results apart.
    __m256d ok = _mm256_cmp_pd(d, nearL, _CMP_GT_OQ);
    a = _mm256_div_pd(a, d);
    b = _mm256_div_pd(b, d);
    if (p.lens == kLensQuadratic) {
      const __m256d ax = _mm256_mul_pd(a, aspect);
      const __m256d f = _mm256_add_pd(one, _mm256_mul_pd(k, _mm256_add_pd(_mm256_mul_pd(ax, ax), _mm256_mul_pd(b, b))));
      a = _mm256_mul_pd(f, a);
      b = _mm256_mul_pd(f, b);
      // With negative k the mapped radius r * (1 + k * r * r) grows only until f falls to 2/3,
      // then folds back. For k = -0.1 that is r * r = 3.33; points beyond it would land on top of
      // inner ones.
      if (p.k < 0) ok = _mm256_and_pd(ok, _mm256_cmp_pd(f, twoThirds, _CMP_GE_OQ));
    }
    if (p.lens != kLensGeneral) {
      a = _mm256_add_pd(_mm256_mul_pd(a, sx), ox);
      b = _mm256_add_pd(_mm256_mul_pd(b, sy), oy);
      ok = _mm256_and_pd(ok, _mm256_and_pd(_mm256_cmp_pd(a, lox, _CMP_GE_OQ), _mm256_cmp_pd(a, hix, _CMP_LE_OQ)));
      ok = _mm256_and_pd(ok, _mm256_and_pd(_mm256_cmp_pd(b, loy, _CMP_GE_OQ), _mm256_cmp_pd(b, hiy, _CMP_LE_OQ)));
    }
    _mm256_storeu_pd(u + i, a);
    _mm256_storeu_pd(v + i, b);
    // Each compare lane is all ones or all zeros, so valid[i] becomes a full 64-bit mask, not 0 or
    // 1. The cast only moves bits.
    _mm256_storeu_pd(reinterpret_cast<double*>(valid + i), _mm256_or_pd(ok, zero));
  }
  // One to three probes can remain: n = 10 takes eight here and two in the plain form.
  if (i < n) ProjectBlockPlain(p, x + i, y + i, z + i, n - i, u + i, v + i, valid + i);
}

}  // namespace jeoproject_pvt
