#include <immintrin.h>

#include "tracker/blipfilt_pvt.h"

__attribute__((target("avx2"))) void BlipMulHiSumAvx2(const uint16_t* const* srcs, const uint16_t* taps,
                                                      int ntaps, uint16_t* out, int n) {
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    __m256i acc = _mm256_setzero_si256();
    for (int j = 0; j < ntaps; ++j) {
      __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcs[j] + x));
      acc = _mm256_add_epi16(acc, _mm256_mulhi_epu16(s, _mm256_set1_epi16(static_cast<short>(taps[j]))));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), acc);
  }
  BlipMulHiSumPlain(srcs, taps, ntaps, out, x, n);
}

__attribute__((target("avx2"))) uint32_t BlipMulHiDotAvx2(const uint16_t* a, const uint16_t* b, int n) {
  __m256i acc = _mm256_setzero_si256();
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    __m256i p = _mm256_mulhi_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x)));
    acc = _mm256_add_epi32(acc, _mm256_unpacklo_epi16(p, zero));
    acc = _mm256_add_epi32(acc, _mm256_unpackhi_epi16(p, zero));
  }
  alignas(32) uint32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc);
  uint32_t sum = 0;
  for (uint32_t v : lanes) sum += v;
  for (; x < n; ++x) sum += (uint32_t{a[x]} * b[x]) >> 16;
  return sum;
}

__attribute__((target("avx2"))) uint32_t BlipRingSumAvx2(const uint16_t* first, int64_t stride,
                                                         const uint16_t* weights, int rowLen, int rows) {
  __m256i acc = _mm256_setzero_si256();
  __m128i acc8 = _mm_setzero_si128();
  const __m256i zero = _mm256_setzero_si256();
  for (int i = 0; i < rows; ++i) {
    const uint16_t* a = first + i * stride;
    const uint16_t* b = weights + i * rowLen;
    int x = 0;
    for (; x + 16 <= rowLen; x += 16) {
      __m256i p = _mm256_mulhi_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x)),
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x)));
      acc = _mm256_add_epi32(acc, _mm256_unpacklo_epi16(p, zero));
      acc = _mm256_add_epi32(acc, _mm256_unpackhi_epi16(p, zero));
    }
    if (x < rowLen) {
      __m128i p = _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x)));
      acc8 = _mm_add_epi32(acc8, _mm_unpacklo_epi16(p, _mm_setzero_si128()));
      acc8 = _mm_add_epi32(acc8, _mm_unpackhi_epi16(p, _mm_setzero_si128()));
    }
  }
  acc8 = _mm_add_epi32(acc8, _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1)));
  alignas(16) uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc8);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}
