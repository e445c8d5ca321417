// The 8-wide form of the lighting-invariant candidate sums: eight floats a
// step, widened to doubles, into eight lane accumulators of each sum. The
// plain twin adds the same values into the same lanes in the same order,
// so both give the same bits.
#include <immintrin.h>

#include "tracker/limatch.h"

#define QM_AVX __attribute__((target("avx")))

namespace limatch_pvt {

void AddRowSumsPlain(const float* q, const float* p, int n, double lanes[24]) {
  for (int x = 0; x < n; ++x) {
    int l = x & 7;
    double qv = q[x], pv = p[x];
    lanes[l] += qv;
    lanes[8 + l] += qv * qv;
    lanes[16 + l] += qv * pv;
  }
}

void AddBlockSumsPlain(const float* q, int qStride, const float* p, int pStride, int n, int rows,
                       double lanes[24]) {
  for (int y = 0; y < rows; ++y, q += qStride, p += pStride) AddRowSumsPlain(q, p, n, lanes);
}

QM_AVX void AddRowSumsAvx(const float* q, const float* p, int n, double lanes[24]) {
  AddBlockSumsAvx(q, 0, p, 0, n, 1, lanes);
}

namespace {
// One four-lane step of the three sums.
QM_AVX inline void AddFour(__m128 q4, __m128 p4, __m256d* s1, __m256d* s2, __m256d* s12) {
  const __m256d q = _mm256_cvtps_pd(q4), p = _mm256_cvtps_pd(p4);
  *s1 = _mm256_add_pd(*s1, q);
  *s2 = _mm256_add_pd(*s2, _mm256_mul_pd(q, q));
  *s12 = _mm256_add_pd(*s12, _mm256_mul_pd(q, p));
}
}  // namespace

// The six accumulators are named values, not arrays, so that they stay in
// registers from row to row (an array put them in memory, and every add
// then waited on the store before it). The last one to seven floats of a
// row are read through a mask, the lanes past the row as zero (they add
// nothing).
QM_AVX void AddBlockSumsAvx(const float* q, int qStride, const float* p, int pStride, int n,
                            int rows, double lanes[24]) {
  __m256d s1a = _mm256_loadu_pd(lanes), s1b = _mm256_loadu_pd(lanes + 4);
  __m256d s2a = _mm256_loadu_pd(lanes + 8), s2b = _mm256_loadu_pd(lanes + 12);
  __m256d s12a = _mm256_loadu_pd(lanes + 16), s12b = _mm256_loadu_pd(lanes + 20);
  const __m256i tail = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i rest = _mm256_set1_epi32(n & 7);
  // cmpgt on integer lanes is AVX2; the float compare of the lane numbers
  // gives the same mask with AVX alone.
  const __m256i mask = _mm256_castps_si256(
      _mm256_cmp_ps(_mm256_cvtepi32_ps(tail), _mm256_cvtepi32_ps(rest), _CMP_LT_OQ));
  for (int y = 0; y < rows; ++y, q += qStride, p += pStride)
    for (int x = 0; x < n; x += 8) {
      const bool whole = x + 8 <= n;
      const __m256 qf = whole ? _mm256_loadu_ps(q + x) : _mm256_maskload_ps(q + x, mask);
      const __m256 pf = whole ? _mm256_loadu_ps(p + x) : _mm256_maskload_ps(p + x, mask);
      AddFour(_mm256_castps256_ps128(qf), _mm256_castps256_ps128(pf), &s1a, &s2a, &s12a);
      AddFour(_mm256_extractf128_ps(qf, 1), _mm256_extractf128_ps(pf, 1), &s1b, &s2b, &s12b);
    }
  _mm256_storeu_pd(lanes, s1a);
  _mm256_storeu_pd(lanes + 4, s1b);
  _mm256_storeu_pd(lanes + 8, s2a);
  _mm256_storeu_pd(lanes + 12, s2b);
  _mm256_storeu_pd(lanes + 16, s12a);
  _mm256_storeu_pd(lanes + 20, s12b);
}

}  // namespace limatch_pvt
