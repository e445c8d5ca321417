// The eight-wide twins of the probe loops in jeosample.cpp (same order of
// operations, so the same bits).
#include <immintrin.h>

#include "geoh/jeosample_pvt.h"

#define QM_AVX __attribute__((target("avx")))

namespace jeosample_pvt {

QM_AVX void SampleChannelAvx(const float* src, int sstride, const Bilinear& w, float* dst, int dstride) {
  const __m256 w00 = _mm256_set1_ps(w.w00), w10 = _mm256_set1_ps(w.w10);
  const __m256 w01 = _mm256_set1_ps(w.w01), w11 = _mm256_set1_ps(w.w11);
  for (int i = 0; i < JEOPROBE_SIZE; ++i) {
    const float* a = src + (int64_t)i * sstride;
    const float* c = a + sstride;
    float* out = dst + i * dstride;
    for (int j = 0; j < JEOPROBE_SIZE; j += 8) {
      __m256 s = _mm256_add_ps(_mm256_mul_ps(w00, _mm256_loadu_ps(a + j)), _mm256_mul_ps(w10, _mm256_loadu_ps(a + j + 1)));
      s = _mm256_add_ps(s, _mm256_mul_ps(w01, _mm256_loadu_ps(c + j)));
      s = _mm256_add_ps(s, _mm256_mul_ps(w11, _mm256_loadu_ps(c + j + 1)));
      _mm256_storeu_ps(out + j, s);
    }
  }
}

QM_AVX double CompareProbesAvx(const JeoProbePattern* ref, const JeoProbePattern* cmp, const float* w, int wstride) {
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  __m256d lo = _mm256_setzero_pd(), hi = _mm256_setzero_pd();
  for (int i = 0; i < JEOPROBE_SIZE; ++i)
    for (int k = 0; k < ref->nchan; ++k) {
      const float* a = ref->data + i * ref->lstride + k * ref->cstride;
      const float* b = cmp->data + i * cmp->lstride + k * cmp->cstride;
      const float* wt = w + i * wstride;
      for (int j = 0; j < JEOPROBE_SIZE; j += 8) {
        const __m256 d = _mm256_and_ps(
            absMask, _mm256_mul_ps(_mm256_loadu_ps(wt + j), _mm256_sub_ps(_mm256_loadu_ps(a + j), _mm256_loadu_ps(b + j))));
        lo = _mm256_add_pd(lo, _mm256_cvtps_pd(_mm256_castps256_ps128(d)));
        hi = _mm256_add_pd(hi, _mm256_cvtps_pd(_mm256_extractf128_ps(d, 1)));
      }
    }
  alignas(32) double lane[8];
  _mm256_store_pd(lane, lo);
  _mm256_store_pd(lane + 4, hi);
  return ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
}

}  // namespace jeosample_pvt
