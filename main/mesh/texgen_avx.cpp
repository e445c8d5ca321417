// The AVX form of the texel runs: four texels a step through the plain
// form's operations, lane for lane (no fused multiply-adds), so the results
// are bit-identical. Only this file carries the target attribute.
#include <immintrin.h>

#include "mesh/texgenrow.h"

#define QM_AVX __attribute__((target("avx")))

// Takes whole groups of four as vectors and hands the last n % 4 texels to ProjectTexel, so n = 10
// makes two vector steps and two plain ones. Each expression must keep ProjectTexel's operand
// order and grouping, since floating-point rounding depends on both.
QM_AVX void ProjectTexelRun(const MTGSpanSetup& s, int x0, int n, MTGTexelRun* r) {
  const __m256d e2ty = _mm256_set1_pd(s.e2ty), e1ty = _mm256_set1_pd(s.e1ty);
  const __m256d r1 = _mm256_set1_pd(s.r1), r2 = _mm256_set1_pd(s.r2), det = _mm256_set1_pd(s.det);
  const __m256d focal = _mm256_set1_pd(s.focal), vScale = _mm256_set1_pd(s.vScale);
  const __m256d anamorphic = _mm256_set1_pd(s.anamorphic), zero = _mm256_setzero_pd();
  const __m256d one = _mm256_set1_pd(1), half = _mm256_set1_pd(0.5);
  const __m256d width = _mm256_set1_pd(s.width), height = _mm256_set1_pd(s.height);
  const __m128 texX0 = _mm_set1_ps(s.texX0);
  const __m128i step = _mm_setr_epi32(0, 1, 2, 3);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 fx = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x0 + i), step));
    // The subtraction stays in float and only its result widens, as in ProjectTexel; widening
    // first would round differently.
    const __m256d dx = _mm256_cvtps_pd(_mm_sub_ps(fx, texX0));
    const __m256d b1 = _mm256_div_pd(_mm256_sub_pd(_mm256_mul_pd(dx, e2ty), r1), det);
    const __m256d b2 = _mm256_div_pd(_mm256_sub_pd(r2, _mm256_mul_pd(dx, e1ty)), det);
    __m256d p[3];
    for (int k = 0; k < 3; k++)
      p[k] = _mm256_add_pd(_mm256_add_pd(_mm256_set1_pd(s.p0[k]), _mm256_mul_pd(b1, _mm256_set1_pd(s.e1[k]))),
                           _mm256_mul_pd(b2, _mm256_set1_pd(s.e2[k])));
    _mm256_storeu_pd(r->x + i, p[0]);
    _mm256_storeu_pd(r->y + i, p[1]);
    _mm256_storeu_pd(r->z + i, p[2]);
    const __m256d dist2 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(p[0], p[0]), _mm256_mul_pd(p[1], p[1])),
                                        _mm256_mul_pd(p[2], p[2]));
    // Flipping the sign bit negates exactly, zeros included; 0 - z would give +0 for a z of +0,
    // where ProjectTexel's -pz gives -0.
    const __m256d w = _mm256_xor_pd(p[2], _mm256_set1_pd(-0.0)), wa = _mm256_add_pd(w, anamorphic);
    const __m256d u = _mm256_div_pd(_mm256_mul_pd(focal, p[0]), w);
    const __m256d v = _mm256_div_pd(_mm256_mul_pd(vScale, p[1]), wa);
    _mm256_storeu_pd(r->u + i, u);
    _mm256_storeu_pd(r->v + i, v);
    _mm256_storeu_pd(r->px + i, _mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(one, u), half), width), half));
    _mm256_storeu_pd(r->py + i, _mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(one, v), half), height), half));
    // The divisions above run unguarded, so lanes with w or wa at 0 may hold infinities or NaN
    // until this mask marks them unseen. Ordered compares are false for NaN, and u - u is 0 only
    // for a finite u.
    const __m256d ok = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(dist2, zero, _CMP_GT_OQ), _mm256_cmp_pd(w, zero, _CMP_GT_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(wa, zero, _CMP_GT_OQ),
                      _mm256_and_pd(_mm256_cmp_pd(_mm256_sub_pd(u, u), zero, _CMP_EQ_OQ),
                                    _mm256_cmp_pd(_mm256_sub_pd(v, v), zero, _CMP_EQ_OQ))));
    // Bit k of the mask is lane k, which is texel i + k.
    const int mask = _mm256_movemask_pd(ok);
    for (int k = 0; k < 4; k++) r->seen[i + k] = (mask >> k) & 1;
  }
  for (; i < n; i++) ProjectTexel(s, x0 + i, i, r);
}
