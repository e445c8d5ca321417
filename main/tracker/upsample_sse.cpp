// The 128-bit form of the filtered blend. Weights come in the paired order
// (per group of eight: taps 0, 2, 4, 6, 1, 3, 5, 7), so each 32-bit lane of
// a weight group holds the two taps that one multiply-add takes: pixels
// (p0 p1) and (p2 p3) interleave into (p0, p2) and (p1, p3) pairs per
// channel.
#include <immintrin.h>

#include "tracker/upsample.h"

#define QM_SSE41 __attribute__((target("sse4.1")))

namespace upsample_pvt {

QM_SSE41 uint64_t Blend128(const uint16_t* pixels, const int16_t* weights, int n) {
  const __m128i sign = _mm_set1_epi16(static_cast<short>(0x8000));
  __m128i acc = _mm_setzero_si128();
  for (int t = 0; t + 8 <= n; t += 8) {
    __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + t));
    __m128i w02 = _mm_shuffle_epi32(w, 0x00), w46 = _mm_shuffle_epi32(w, 0x55);
    __m128i w13 = _mm_shuffle_epi32(w, 0xAA), w57 = _mm_shuffle_epi32(w, 0xFF);
    const __m128i* p = reinterpret_cast<const __m128i*>(pixels + 4 * t);
    __m128i a = _mm_xor_si128(_mm_loadu_si128(p + 0), sign);  // p0 p1
    __m128i b = _mm_xor_si128(_mm_loadu_si128(p + 1), sign);  // p2 p3
    __m128i c = _mm_xor_si128(_mm_loadu_si128(p + 2), sign);  // p4 p5
    __m128i d = _mm_xor_si128(_mm_loadu_si128(p + 3), sign);  // p6 p7
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w02));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w13));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(c, d), w46));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpackhi_epi16(c, d), w57));
  }
  __m128i sum = _mm_srai_epi32(acc, 14);
  __m128i packed = _mm_xor_si128(_mm_packs_epi32(sum, sum), sign);  // clamp, then + 32768
  return static_cast<uint64_t>(_mm_cvtsi128_si64(packed));
}

}  // namespace upsample_pvt
