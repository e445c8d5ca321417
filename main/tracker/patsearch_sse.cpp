// The 16-byte form of the coarse row sum: a packed sum of absolute
// differences per 16 bytes, the rest of the row added byte by byte. The
// sum is an integer, so it equals the plain loop's exactly.
#include <emmintrin.h>

#include "tracker/patsearch.h"

#define QM_SSE2 __attribute__((target("sse2")))

namespace patsearch_pvt {

namespace {
QM_SSE2 inline uint32_t Row8(const uint8_t* a, const uint8_t* b, int n);
}

QM_SSE2 uint32_t RowSAD8Sse2(const uint8_t* a, const uint8_t* b, int n) { return Row8(a, b, n); }

QM_SSE2 uint64_t BlockSAD8Sse2(const uint8_t* a, int aStride, const uint8_t* b, int bStride,
                               int n, int rows) {
  uint64_t sum = 0;
  for (int y = 0; y < rows; ++y, a += aStride, b += bStride) sum += Row8(a, b, n);
  return sum;
}

namespace {
QM_SSE2 inline uint32_t Row8(const uint8_t* a, const uint8_t* b, int n) {
  __m128i acc = _mm_setzero_si128();
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    acc = _mm_add_epi64(acc, _mm_sad_epu8(x, y));
  }
  if (i < n && n >= 16) {
    // The tail: the last 16 bytes of the row, with the bytes already
    // counted masked to zero on both sides (they then add nothing).
    static const uint8_t kMask[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      255, 255, 255, 255, 255, 255, 255, 255,
                                      255, 255, 255, 255, 255, 255, 255, 255};
    const int fresh = n - i;  // 1 .. 15 bytes not yet counted
    __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMask + fresh));
    __m128i x = _mm_and_si128(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n - 16)));
    __m128i y = _mm_and_si128(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n - 16)));
    acc = _mm_add_epi64(acc, _mm_sad_epu8(x, y));
    i = n;
  }
  uint32_t sum = static_cast<uint32_t>(_mm_cvtsi128_si32(acc)) +
                 static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
  return sum + RowSAD8Plain(a + i, b + i, n - i);
}
}  // namespace

}  // namespace patsearch_pvt

namespace patsearch_pvt {

// Two pixels a step: |a - b| of every 16-bit sample as the OR of the two
// saturated differences, the fourth sample masked off, widened to 32 bits.
QM_SSE2 uint64_t RowSAD16Sse2(const uint16_t* a, const uint16_t* b, int pixels) {
  const __m128i mask = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = _mm_setzero_si128();
  int i = 0;
  for (; i + 2 <= pixels; i += 2) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * i));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * i));
    __m128i d = _mm_and_si128(mask, _mm_or_si128(_mm_subs_epu16(x, y), _mm_subs_epu16(y, x)));
    acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_unpacklo_epi16(d, zero), _mm_unpackhi_epi16(d, zero)));
  }
  alignas(16) uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
  uint64_t sum = uint64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
  return sum + RowSAD16Plain(a + 4 * i, b + 4 * i, pixels - i);
}

}  // namespace patsearch_pvt
