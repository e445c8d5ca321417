// The eight-wide row sums of the figure of merit; the plain twin in
// zfom.cpp adds the same lanes in the same order.
#include <immintrin.h>

#include "planar/zfom_pvt.h"

#define QM_AVX __attribute__((target("avx")))

namespace zfom_pvt {

namespace {

// ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7)) in single precision.
// Pairwise horizontal adds in registers: the same additions in the same order.
QM_AVX float LaneSum(__m256 v) {
  const __m256 pairs = _mm256_hadd_ps(v, v);          // l0+l1, l2+l3 | l4+l5, l6+l7
  const __m256 quads = _mm256_hadd_ps(pairs, pairs);  // (l0+l1)+(l2+l3) | (l4+l5)+(l6+l7)
  return _mm_cvtss_f32(_mm_add_ss(_mm256_castps256_ps128(quads), _mm256_extractf128_ps(quads, 1)));
}

}  // namespace

QM_AVX void RowSumsAvx(const RowIn& in, double* w, double* d) {
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  __m256 wsum = _mm256_setzero_ps();
  double dsum = 0;
  for (int g = 0; g < in.groups; ++g) {
    const int o = 8 * g;
    const __m256 wt = _mm256_mul_ps(_mm256_load_ps(in.p[0] + o), _mm256_load_ps(in.q[0] + o));
    wsum = _mm256_add_ps(wsum, wt);
    __m256 diff = _mm256_setzero_ps();
    for (int c = 1; c <= in.nPic; ++c) {
      const __m256 dc = _mm256_sub_ps(_mm256_load_ps(in.p[c] + o), _mm256_load_ps(in.q[c] + o));
      diff = _mm256_add_ps(diff, _mm256_and_ps(_mm256_mul_ps(wt, dc), absMask));
    }
    dsum += LaneSum(diff);
  }
  *w = LaneSum(wsum);
  *d = dsum;
}

}  // namespace zfom_pvt
