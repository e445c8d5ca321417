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

// The accumulators stay in registers from row to row; the last one to seven
// floats of a row are read through a mask, the lanes past the row as zero
// (they add nothing).
QM_AVX void AddBlockSumsAvx(const float* q, int qStride, const float* p, int pStride, int n,
                            int rows, double lanes[24]) {
  __m256d s1[2], s2[2], s12[2];
  for (int h = 0; h < 2; ++h) {
    s1[h] = _mm256_loadu_pd(lanes + 4 * h);
    s2[h] = _mm256_loadu_pd(lanes + 8 + 4 * h);
    s12[h] = _mm256_loadu_pd(lanes + 16 + 4 * h);
  }
  const __m256i tail = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i rest = _mm256_set1_epi32(n & 7);
  // cmpgt on integer lanes is AVX2; the float compare of the lane numbers
  // gives the same mask with AVX alone.
  const __m256 tailMask = _mm256_cmp_ps(_mm256_cvtepi32_ps(tail), _mm256_cvtepi32_ps(rest), _CMP_LT_OQ);
  const __m256i mask = _mm256_castps_si256(tailMask);
  for (int y = 0; y < rows; ++y, q += qStride, p += pStride)
    for (int x = 0; x < n; x += 8) {
      __m256 qf, pf;
      if (x + 8 <= n) {
        qf = _mm256_loadu_ps(q + x);
        pf = _mm256_loadu_ps(p + x);
      } else {
        qf = _mm256_maskload_ps(q + x, mask);
        pf = _mm256_maskload_ps(p + x, mask);
      }
      __m128 qh[2] = {_mm256_castps256_ps128(qf), _mm256_extractf128_ps(qf, 1)};
      __m128 ph[2] = {_mm256_castps256_ps128(pf), _mm256_extractf128_ps(pf, 1)};
      for (int h = 0; h < 2; ++h) {
        __m256d qd = _mm256_cvtps_pd(qh[h]), pd = _mm256_cvtps_pd(ph[h]);
        s1[h] = _mm256_add_pd(s1[h], qd);
        s2[h] = _mm256_add_pd(s2[h], _mm256_mul_pd(qd, qd));
        s12[h] = _mm256_add_pd(s12[h], _mm256_mul_pd(qd, pd));
      }
    }
  for (int h = 0; h < 2; ++h) {
    _mm256_storeu_pd(lanes + 4 * h, s1[h]);
    _mm256_storeu_pd(lanes + 8 + 4 * h, s2[h]);
    _mm256_storeu_pd(lanes + 16 + 4 * h, s12[h]);
  }
}

}  // namespace limatch_pvt
