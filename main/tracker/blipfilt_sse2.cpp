/*
 * Forms the tap sum in wrapping 16-bit lanes and the dot product in 32-bit lanes, 8 samples a
 * step, keeping only the high half of each product.
 */
#include <emmintrin.h>

#include "tracker/blipfilt_pvt.h"

__attribute__((target("sse2"))) void BlipMulHiSumSse2(const uint16_t* const* srcs, const uint16_t* taps,
                                                      int ntaps, uint16_t* out, int n) {
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    __m128i acc = _mm_setzero_si128();
    for (int j = 0; j < ntaps; ++j) {
      __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcs[j] + x));
      acc = _mm_add_epi16(acc, _mm_mulhi_epu16(s, _mm_set1_epi16(static_cast<short>(taps[j]))));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), acc);
  }
  // With n = 21, two steps fill 16 columns and this call the last 5.
  BlipMulHiSumPlain(srcs, taps, ntaps, out, x, n);
}

// There is no tail loop, so n must be a multiple of 8: with n = 20 the last 4 products would be
// left out.
__attribute__((target("sse2"))) uint32_t BlipMulHiDotSse2(const uint16_t* a, const uint16_t* b, int n) {
  __m128i acc = _mm_setzero_si128();
  const __m128i zero = _mm_setzero_si128();
  for (int x = 0; x + 8 <= n; x += 8) {
    __m128i p = _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x)));
    acc = _mm_add_epi32(acc, _mm_unpacklo_epi16(p, zero));
    acc = _mm_add_epi32(acc, _mm_unpackhi_epi16(p, zero));
  }
  alignas(16) uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}
