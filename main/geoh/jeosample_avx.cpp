// The eight-wide twins of the probe loops in jeosample.cpp (same order of
// operations, so the same bits).
#include <immintrin.h>

#include "geoh/jeosample_pvt.h"

#define QM_AVX __attribute__((target("avx")))
#define QM_AVX2 __attribute__((target("avx2")))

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

// Four columns at a time: positions in double as the plain loop adds them,
// truncated (they are positive), the four neighbours gathered.
QM_AVX2 void SampleRotatedAvx2(const ZImage* img, JeoProbePattern* probe, int nchan, double u0, double v0,
                               double cosA, double sinA) {
  const __m256d cj = _mm256_set1_pd(cosA), sj = _mm256_set1_pd(sinA);
  const __m256d vu0 = _mm256_set1_pd(u0), vv0 = _mm256_set1_pd(v0);
  const __m128i lstride = _mm_set1_epi32(img->lstride), one = _mm_set1_epi32(1);
  for (int i = 0; i < JEOPROBE_SIZE; ++i) {
    const __m256d si = _mm256_set1_pd(sinA * i), ci = _mm256_set1_pd(cosA * i);
    for (int j = 0; j < JEOPROBE_SIZE; j += 4) {
      const __m256d jj = _mm256_set_pd(j + 3, j + 2, j + 1, j);
      const __m256d u = _mm256_sub_pd(_mm256_add_pd(vu0, _mm256_mul_pd(cj, jj)), si);
      const __m256d v = _mm256_add_pd(_mm256_add_pd(vv0, _mm256_mul_pd(sj, jj)), ci);
      const __m128i iu = _mm256_cvttpd_epi32(u), iv = _mm256_cvttpd_epi32(v);
      const __m128 fx = _mm256_cvtpd_ps(_mm256_sub_pd(u, _mm256_cvtepi32_pd(iu)));
      const __m128 fy = _mm256_cvtpd_ps(_mm256_sub_pd(v, _mm256_cvtepi32_pd(iv)));
      const __m128i at = _mm_add_epi32(_mm_mullo_epi32(iv, lstride), iu);
      for (int k = 0; k < nchan; ++k) {
        const float* base = img->data + (int64_t)k * img->cstride;
        const __m128i a = at, b = _mm_add_epi32(at, one);
        const __m128i c = _mm_add_epi32(at, lstride), d = _mm_add_epi32(c, one);
        const __m128 a0 = _mm_i32gather_ps(base, a, 4), a1 = _mm_i32gather_ps(base, b, 4);
        const __m128 c0 = _mm_i32gather_ps(base, c, 4), c1 = _mm_i32gather_ps(base, d, 4);
        const __m128 top = _mm_add_ps(a0, _mm_mul_ps(fx, _mm_sub_ps(a1, a0)));
        const __m128 bottom = _mm_add_ps(c0, _mm_mul_ps(fx, _mm_sub_ps(c1, c0)));
        _mm_storeu_ps(probe->data + i * probe->lstride + k * probe->cstride + j,
                      _mm_add_ps(top, _mm_mul_ps(fy, _mm_sub_ps(bottom, top))));
      }
    }
  }
}

}  // namespace jeosample_pvt
