// The 16-byte form of the coarse row sum: a packed sum of absolute
// differences per 16 bytes, the rest of the row added byte by byte. The
// sum is an integer, so it equals the plain loop's exactly.
#include <emmintrin.h>

#include "tracker/patsearch.h"

#define QM_SSE2 __attribute__((target("sse2")))

namespace patsearch_pvt {

QM_SSE2 uint32_t RowSAD8Sse2(const uint8_t* a, const uint8_t* b, int n) {
  __m128i acc = _mm_setzero_si128();
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    acc = _mm_add_epi64(acc, _mm_sad_epu8(x, y));
  }
  uint32_t sum = static_cast<uint32_t>(_mm_cvtsi128_si32(acc)) +
                 static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
  return sum + RowSAD8Plain(a + i, b + i, n - i);
}

}  // namespace patsearch_pvt
