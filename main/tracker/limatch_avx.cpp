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

QM_AVX void AddRowSumsAvx(const float* q, const float* p, int n, double lanes[24]) {
  __m256d s1[2], s2[2], s12[2];
  for (int h = 0; h < 2; ++h) {
    s1[h] = _mm256_loadu_pd(lanes + 4 * h);
    s2[h] = _mm256_loadu_pd(lanes + 8 + 4 * h);
    s12[h] = _mm256_loadu_pd(lanes + 16 + 4 * h);
  }
  int x = 0;
  for (; x < n; x += 8) {
    __m256 qf, pf;
    if (x + 8 <= n) {
      qf = _mm256_loadu_ps(q + x);
      pf = _mm256_loadu_ps(p + x);
    } else {
      // The tail: lanes past the row read as zero and add nothing.
      alignas(32) float qt[8] = {}, pt[8] = {};
      for (int i = 0; x + i < n; ++i) qt[i] = q[x + i], pt[i] = p[x + i];
      qf = _mm256_load_ps(qt);
      pf = _mm256_load_ps(pt);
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
