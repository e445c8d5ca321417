// The eight-wide twins of the probe loops in jeosample.cpp (same order of
// operations, so the same bits).
#include <immintrin.h>

#include "geoh/jeosample_pvt.h"

// The attribute enables AVX for the marked functions alone, so the file needs no special compile
// flag and UseAvx has to be tested before a call. It does not name FMA: a fused multiply-add would
// round once instead of twice and break the bit match with the plain loops.
#define QM_AVX __attribute__((target("avx")))

namespace jeosample_pvt {

namespace {

struct AvxBilinear {
  __m256 w00, w10, w01, w11;
};

QM_AVX inline AvxBilinear Broadcast(const Bilinear& w) {
  return {_mm256_set1_ps(w.w00), _mm256_set1_ps(w.w10), _mm256_set1_ps(w.w01), _mm256_set1_ps(w.w11)};
}

// Eight samples from source lines a and c.
QM_AVX inline __m256 Sample8(const float* a, const float* c, const AvxBilinear& w) {
  // Loading at a + 1 reads a[1] to a[8], so eight samples touch nine floats of each line. The
  // products are added in the order w00, w10, w01, w11; another grouping would change the
  // rounding.
  __m256 s = _mm256_add_ps(_mm256_mul_ps(w.w00, _mm256_loadu_ps(a)), _mm256_mul_ps(w.w10, _mm256_loadu_ps(a + 1)));
  s = _mm256_add_ps(s, _mm256_mul_ps(w.w01, _mm256_loadu_ps(c)));
  return _mm256_add_ps(s, _mm256_mul_ps(w.w11, _mm256_loadu_ps(c + 1)));
}

// |w (a - b)| of columns l and l + 8 added, as LineDifferences.
QM_AVX inline __m256 Differences(__m256 a0, __m256 a1, __m256 b0, __m256 b1, __m256 w0, __m256 w1) {
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  const __m256 d0 = _mm256_and_ps(absMask, _mm256_mul_ps(w0, _mm256_sub_ps(a0, b0)));
  const __m256 d1 = _mm256_and_ps(absMask, _mm256_mul_ps(w1, _mm256_sub_ps(a1, b1)));
  // Lane l now holds columns l and l + 8, so sixteen columns fold into eight sums; lane 0 carries
  // columns 0 and 8.
  return _mm256_add_ps(d0, d1);
}

// Running sums of the eight lanes in double: Lo holds lanes 0 to 3, Hi lanes 4 to 7, kept apart
// for even and odd lines.
struct Lanes {
  __m256d evenLo, evenHi, oddLo, oddHi;
};

// Only the parity of i matters, which is why SampleCompareLines can pass 0 and 1 in place of line
// numbers.
QM_AVX inline void AddLine(Lanes* acc, int i, __m256 line) {
  const __m256d lo = _mm256_cvtps_pd(_mm256_castps256_ps128(line));
  const __m256d hi = _mm256_cvtps_pd(_mm256_extractf128_ps(line, 1));
  if (i & 1) {
    acc->oddLo = _mm256_add_pd(acc->oddLo, lo);
    acc->oddHi = _mm256_add_pd(acc->oddHi, hi);
  } else {
    acc->evenLo = _mm256_add_pd(acc->evenLo, lo);
    acc->evenHi = _mm256_add_pd(acc->evenHi, hi);
  }
}

QM_AVX inline double Total(const Lanes& acc) {
  alignas(32) double lane[8];
  // Even and odd chains are joined lane by lane first, then the eight lanes in pairs. The
  // sixteen-wide form ends with the same grouping; a plain left-to-right sum could differ in the
  // last bits.
  _mm256_store_pd(lane, _mm256_add_pd(acc.evenLo, acc.oddLo));
  _mm256_store_pd(lane + 4, _mm256_add_pd(acc.evenHi, acc.oddHi));
  return ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
}

}  // namespace

QM_AVX void SampleChannelAvx(const float* src, int sstride, const Bilinear& b, float* dst, int dstride) {
  const AvxBilinear w = Broadcast(b);
  for (int i = 0; i < JEOPROBE_SIZE; ++i) {
    const float* a = src + (int64_t)i * sstride;
    const float* c = a + sstride;
    float* out = dst + i * dstride;
    _mm256_storeu_ps(out, Sample8(a, c, w));
    _mm256_storeu_ps(out + 8, Sample8(a + 8, c + 8, w));
  }
}

QM_AVX double CompareProbesAvx(const JeoProbePattern* ref, const JeoProbePattern* cmp, const float* w, int wstride) {
  Lanes acc{_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
  for (int i = 0; i < JEOPROBE_SIZE; ++i) {
    const __m256 w0 = _mm256_loadu_ps(w + i * wstride), w1 = _mm256_loadu_ps(w + i * wstride + 8);
    __m256 line = _mm256_setzero_ps();
    for (int k = 0; k < ref->nchan; ++k) {
      const float* a = ref->data + i * ref->lstride + k * ref->cstride;
      // cmp is walked by the channel count of ref, so it needs at least as many channels.
      const float* b = cmp->data + i * cmp->lstride + k * cmp->cstride;
      const __m256 d = Differences(_mm256_loadu_ps(a), _mm256_loadu_ps(a + 8), _mm256_loadu_ps(b),
                                   _mm256_loadu_ps(b + 8), w0, w1);
      // With three channels the order is (d0 + d1) + d2, the one SampledLine keeps too.
      line = k ? _mm256_add_ps(line, d) : d;
    }
    AddLine(&acc, i, line);
  }
  return Total(acc);
}

namespace {

// One line's differences summed over the C channels, as SampleComparePlain.
template <int C>
QM_AVX inline __m256 SampledLine(const float* src, int sstride, int64_t scstride, const AvxBilinear& bw,
                                 const JeoProbePattern* ref, int i, __m256 w0, __m256 w1) {
  __m256 line = _mm256_setzero_ps();
  for (int k = 0; k < C; ++k) {
    const float* a = src + k * scstride + (int64_t)i * sstride;
    const float* c = a + sstride;
    const float* r = ref->data + i * ref->lstride + k * ref->cstride;
    const __m256 d = Differences(_mm256_loadu_ps(r), _mm256_loadu_ps(r + 8), Sample8(a, c, bw),
                                 Sample8(a + 8, c + 8, bw), w0, w1);
    line = k ? _mm256_add_ps(line, d) : d;
  }
  return line;
}

// Even and odd lines in one step: their double chains run side by side.
template <int C>
QM_AVX double SampleCompareLines(const float* src, int sstride, int64_t scstride, const Bilinear& b,
                                 const JeoProbePattern* ref, const float* w, int wstride) {
  const AvxBilinear bw = Broadcast(b);
  Lanes acc{_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
  for (int i = 0; i < JEOPROBE_SIZE; i += 2) {
    const float* we = w + i * wstride;
    const float* wo = we + wstride;
    const __m256 even = SampledLine<C>(src, sstride, scstride, bw, ref, i, _mm256_loadu_ps(we), _mm256_loadu_ps(we + 8));
    const __m256 odd =
        SampledLine<C>(src, sstride, scstride, bw, ref, i + 1, _mm256_loadu_ps(wo), _mm256_loadu_ps(wo + 8));
    AddLine(&acc, 0, even);
    AddLine(&acc, 1, odd);
  }
  return Total(acc);
}

}  // namespace

QM_AVX double SampleCompareAvx(const float* src, int sstride, int64_t scstride, const Bilinear& b,
                               const JeoProbePattern* ref, const float* w, int wstride) {
  switch (ref->nchan) {
    case 1:
      return SampleCompareLines<1>(src, sstride, scstride, b, ref, w, wstride);
    case 3:
      return SampleCompareLines<3>(src, sstride, scstride, b, ref, w, wstride);
    default:
      // Other channel counts take the plain loop, which gives the same bits.
      return SampleComparePlain(src, sstride, scstride, b, ref, w, wstride);
  }
}

}  // namespace jeosample_pvt
