// The AVX form of the rectilinear lens's line mapping. Only this file is
// compiled for the instructions (a target attribute); four rays go in four
// double lanes through the plain loop's operations in its order.
#include <immintrin.h>

#include <cstring>

#include "lens/linearlensline.h"

// Naming avx alone does not turn on FMA, in keeping with the rule that products and sums are
// rounded separately.
#define QM_AVX __attribute__((target("avx")))

namespace {

// The two flags are fixed at compile time, so each of the four variants runs its loop without
// testing them. kLevel may be true only when step[2] is 0, as the depth is then taken from o[2]
// alone.
template <bool kOdd, bool kLevel>
QM_AVX int Line(const LinearLensLine& l, int n, double* x, double* y, uint8_t* ok) {
  const __m256d o0 = _mm256_set1_pd(l.o[0]), o1 = _mm256_set1_pd(l.o[1]),
                o2 = _mm256_set1_pd(l.o[2]);
  const __m256d s0 = _mm256_set1_pd(l.step[0]), s1 = _mm256_set1_pd(l.step[1]),
                s2 = _mm256_set1_pd(l.step[2]);
  // -0.0 has just the sign bit set, so an xor with it negates a lane.
  const __m256d negF = _mm256_set1_pd(-l.F), sign = _mm256_set1_pd(-0.0), one = _mm256_set1_pd(1.0);
  const __m256d q = _mm256_set1_pd(l.quadratic), c = _mm256_set1_pd(l.cubic),
                k = _mm256_set1_pd(l.quartic);
  const __m256d peak = _mm256_set1_pd(l.peak), peak2 = _mm256_set1_pd(l.peak * l.peak),
                aspect = _mm256_set1_pd(l.aspect), zero = _mm256_setzero_pd();
  // All bits set or none: as a mask it does the work of the plain loop's peakKnown test.
  const __m256d peakKnown = _mm256_castsi256_pd(_mm256_set1_epi64x(l.peakKnown ? -1 : 0));
  const __m256d offX = _mm256_set1_pd(l.offset[0]), offY = _mm256_set1_pd(l.offset[1]);
  // A level row keeps its depth: one division for all of it.
  const __m256d level = _mm256_set1_pd(-l.F / l.o[2]);
  int i = 0;
  // Stops before an incomplete group, so nothing is written past the row's end: n = 10 handles
  // rays 0 to 7 and returns 8.
  for (; i + 4 <= n; i += 4) {
    const __m256d fi =
        _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(i), _mm_setr_epi32(0, 1, 2, 3)));
    const __m256d d0 = _mm256_add_pd(o0, _mm256_mul_pd(fi, s0));
    const __m256d d1 = _mm256_add_pd(o1, _mm256_mul_pd(fi, s1));
    const __m256d d2 = _mm256_add_pd(o2, _mm256_mul_pd(fi, s2));
    const __m256d s = kLevel ? level : _mm256_div_pd(negF, d2);
    __m256d px = _mm256_mul_pd(s, d0);
    // s is negated before the product, as in the plain loop's -s * d1.
    __m256d py = _mm256_mul_pd(_mm256_xor_pd(s, sign), d1);
    const __m256d r2 = _mm256_add_pd(_mm256_mul_pd(px, px), _mm256_mul_pd(py, py));
    __m256d poly, beyond;
    if constexpr (kOdd) {
      const __m256d r = _mm256_sqrt_pd(r2);
      poly = _mm256_add_pd(_mm256_add_pd(q, _mm256_mul_pd(c, r)), _mm256_mul_pd(k, r2));
      // An ordered comparison is false for NaN, just like the plain loop's r > peak.
      beyond = _mm256_and_pd(peakKnown, _mm256_cmp_pd(r, peak, _CMP_GT_OQ));
    } else {
      poly = _mm256_add_pd(q, _mm256_mul_pd(k, r2));
      beyond = _mm256_and_pd(peakKnown, _mm256_cmp_pd(r2, peak2, _CMP_GT_OQ));
    }
    const __m256d f = _mm256_add_pd(one, _mm256_mul_pd(r2, poly));
    px = _mm256_mul_pd(px, f);
    py = _mm256_mul_pd(py, f);
    // andnot inverts its first operand: the ray must point forwards and not lie beyond the peak.
    const __m256d in = _mm256_andnot_pd(beyond, _mm256_cmp_pd(d2, zero, _CMP_LT_OQ));
    // The 64-bit masks narrowed to bytes of 0 or 1.
    const __m128i in32 = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castpd_ps(_mm256_castpd256_pd128(in)),
                       _mm_castpd_ps(_mm256_extractf128_pd(in, 1)), _MM_SHUFFLE(2, 0, 2, 0)));
    // Packing with saturation keeps -1 as -1 down to bytes, and the mask makes it 1. Lanes seen,
    // unseen, seen, seen give 1, 0, 1, 1.
    const __m128i bytes =
        _mm_and_si128(_mm_packs_epi16(_mm_packs_epi32(in32, in32), in32), _mm_set1_epi8(1));
    const int flags = _mm_cvtsi128_si32(bytes);
    // Copies four flags at once; memcpy because ok + i need not be aligned for an int.
    std::memcpy(ok + i, &flags, 4);
    _mm256_storeu_pd(x + i, _mm256_add_pd(px, offX));
    _mm256_storeu_pd(y + i, _mm256_add_pd(_mm256_mul_pd(py, aspect), offY));
  }
  return i;
}

}  // namespace

QM_AVX int MapBackLinearAvx(const LinearLensLine& l, int n, double* x, double* y, uint8_t* ok) {
  // The same test as in the plain loop, so both forms treat a row as level in the same cases.
  const bool level = l.step[2] == 0.0;
  if (LinearLineNeedsRadius(l))
    return level ? Line<true, true>(l, n, x, y, ok) : Line<true, false>(l, n, x, y, ok);
  return level ? Line<false, true>(l, n, x, y, ok) : Line<false, false>(l, n, x, y, ok);
}
