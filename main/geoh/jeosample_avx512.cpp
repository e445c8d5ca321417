// The sixteen-wide twin of the one-pass sample and compare of
// jeosample_avx.cpp: a whole probe line a register, the same operations in
// the same order on each sample, so the same bits.
#include <immintrin.h>

#include "geoh/jeosample_pvt.h"

#define QM_AVX512 __attribute__((target("avx512f")))

namespace jeosample_pvt {

namespace {

struct WideBilinear {
  __m512 w00, w10, w01, w11;
};

// One line of sixteen samples from source lines a and c, as Sample8.
QM_AVX512 inline __m512 Sample16(const float* a, const float* c, const WideBilinear& w) {
  __m512 s = _mm512_add_ps(_mm512_mul_ps(w.w00, _mm512_loadu_ps(a)), _mm512_mul_ps(w.w10, _mm512_loadu_ps(a + 1)));
  s = _mm512_add_ps(s, _mm512_mul_ps(w.w01, _mm512_loadu_ps(c)));
  return _mm512_add_ps(s, _mm512_mul_ps(w.w11, _mm512_loadu_ps(c + 1)));
}

// |w (r - s)| of the line, columns l and l + 8 added, as Differences.
QM_AVX512 inline __m256 Differences16(__m512 r, __m512 s, __m512 w) {
  const __m512 d = _mm512_abs_ps(_mm512_mul_ps(w, _mm512_sub_ps(r, s)));
  // Zero-masked forms: the plain ones (and the cast) trip GCC's
  // uninitialised-use warning on their undefined pass-through.
  const __m512d halves = _mm512_castps_pd(d);
  return _mm256_add_ps(_mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, halves, 0)),
                       _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, halves, 1)));
}

template <int C>
QM_AVX512 inline __m256 SampledLine16(const float* src, int sstride, int64_t scstride, const WideBilinear& bw,
                                      const JeoProbePattern* ref, int i, __m512 w) {
  __m256 line = _mm256_setzero_ps();
  for (int k = 0; k < C; ++k) {
    const float* a = src + k * scstride + (int64_t)i * sstride;
    const __m256 d =
        Differences16(_mm512_loadu_ps(ref->data + i * ref->lstride + k * ref->cstride), Sample16(a, a + sstride, bw), w);
    line = k ? _mm256_add_ps(line, d) : d;
  }
  return line;
}

template <int C>
QM_AVX512 double SampleCompareLines16(const float* src, int sstride, int64_t scstride, const Bilinear& b,
                                      const JeoProbePattern* ref, const float* w, int wstride) {
  const WideBilinear bw{_mm512_set1_ps(b.w00), _mm512_set1_ps(b.w10), _mm512_set1_ps(b.w01), _mm512_set1_ps(b.w11)};
  __m512d even = _mm512_setzero_pd(), odd = _mm512_setzero_pd();
  for (int i = 0; i < JEOPROBE_SIZE; i += 2) {
    const __m256 e = SampledLine16<C>(src, sstride, scstride, bw, ref, i, _mm512_loadu_ps(w + i * wstride));
    const __m256 o = SampledLine16<C>(src, sstride, scstride, bw, ref, i + 1, _mm512_loadu_ps(w + (i + 1) * wstride));
    even = _mm512_add_pd(even, _mm512_maskz_cvtps_pd(0xFF, e));
    odd = _mm512_add_pd(odd, _mm512_maskz_cvtps_pd(0xFF, o));
  }
  alignas(64) double lane[8];
  _mm512_store_pd(lane, _mm512_add_pd(even, odd));
  return ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
}

}  // namespace

QM_AVX512 double SampleCompareAvx512(const float* src, int sstride, int64_t scstride, const Bilinear& b,
                                     const JeoProbePattern* ref, const float* w, int wstride) {
  return ref->nchan == 1 ? SampleCompareLines16<1>(src, sstride, scstride, b, ref, w, wstride)
                         : SampleCompareLines16<3>(src, sstride, scstride, b, ref, w, wstride);
}

}  // namespace jeosample_pvt
