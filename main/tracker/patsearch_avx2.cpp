// The 32-byte form of the 16-bit row sum: four pixels a step, as the
// 16-byte form does two. Integer sums, equal to the plain loop's.
#include <immintrin.h>

#include "tracker/patsearch.h"

#define QM_AVX2 __attribute__((target("avx2")))

namespace patsearch_pvt {

QM_AVX2 uint64_t RowSAD16Avx2(const uint16_t* a, const uint16_t* b, int pixels) {
  const __m256i mask = _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1);
  const __m256i zero = _mm256_setzero_si256();
  __m256i acc = _mm256_setzero_si256();
  int i = 0;
  for (; i + 4 <= pixels; i += 4) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 4 * i));
    __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4 * i));
    __m256i d = _mm256_and_si256(mask, _mm256_or_si256(_mm256_subs_epu16(x, y), _mm256_subs_epu16(y, x)));
    acc = _mm256_add_epi32(acc, _mm256_add_epi32(_mm256_unpacklo_epi16(d, zero),
                                                 _mm256_unpackhi_epi16(d, zero)));
  }
  alignas(32) uint32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc);
  uint64_t sum = 0;
  for (uint32_t l : lanes) sum += l;
  return sum + RowSAD16Sse2(a + 4 * i, b + 4 * i, pixels - i);
}

}  // namespace patsearch_pvt
