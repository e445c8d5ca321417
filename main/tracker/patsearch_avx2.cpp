// The 32-byte forms of the row and block sums: four 16-bit pixels or 32
// bytes a step. Integer sums, equal to the plain loops'.
#include <immintrin.h>

#include "tracker/patsearch.h"

#define QM_AVX2 __attribute__((target("avx2")))

namespace patsearch_pvt {

namespace {

// The 64-bit lanes of `acc` added up.
QM_AVX2 inline uint64_t SumLanes64(__m256i acc) {
  __m128i s = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(s)) +
         static_cast<uint64_t>(_mm_extract_epi64(s, 1));
}

// |x - y| of every red, green and blue sample (the fourth masked off),
// widened into the eight 32-bit lanes of acc.
QM_AVX2 inline __m256i AddDiff16(__m256i acc, __m256i x, __m256i y) {
  const __m256i mask = _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1);
  const __m256i zero = _mm256_setzero_si256();
  __m256i d = _mm256_and_si256(mask, _mm256_or_si256(_mm256_subs_epu16(x, y), _mm256_subs_epu16(y, x)));
  return _mm256_add_epi32(acc, _mm256_add_epi32(_mm256_unpacklo_epi16(d, zero),
                                                _mm256_unpackhi_epi16(d, zero)));
}

// One 16-bit row into 64-bit lanes: the 32-bit lane sums stay below 2^32
// for rows up to 65536 pixels, then widen. The last one to three pixels are
// read through a mask (the pixels past the row read as zero on both sides).
QM_AVX2 inline __m256i AddRow16(__m256i acc64, const uint16_t* a, const uint16_t* b, int pixels) {
  __m256i acc = _mm256_setzero_si256();
  int i = 0;
  for (; i + 4 <= pixels; i += 4)
    acc = AddDiff16(acc, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 4 * i)),
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4 * i)));
  if (i < pixels) {
    const int rest = pixels - i;  // 1 .. 3
    const __m256i m = _mm256_cmpgt_epi64(_mm256_set1_epi64x(rest), _mm256_set_epi64x(3, 2, 1, 0));
    acc = AddDiff16(acc, _mm256_maskload_epi64(reinterpret_cast<const long long*>(a + 4 * i), m),
                    _mm256_maskload_epi64(reinterpret_cast<const long long*>(b + 4 * i), m));
  }
  const __m256i zero = _mm256_setzero_si256();
  acc64 = _mm256_add_epi64(acc64, _mm256_unpacklo_epi32(acc, zero));
  return _mm256_add_epi64(acc64, _mm256_unpackhi_epi32(acc, zero));
}

// One row of n >= 32 bytes into the four 64-bit lanes: packed sums per 32
// bytes, the tail as the row's last 32 bytes with the bytes already counted
// masked to zero on both sides.
QM_AVX2 inline __m256i AddRow8(__m256i acc, const uint8_t* a, const uint8_t* b, int n) {
  int i = 0;
  for (; i + 32 <= n; i += 32)
    acc = _mm256_add_epi64(acc, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i))));
  if (i < n) {
    static const uint8_t kMask[64] = {
        0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
        0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    const int fresh = n - i;  // 1 .. 31 bytes not yet counted
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMask + fresh));
    __m256i x = _mm256_and_si256(m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + n - 32)));
    __m256i y = _mm256_and_si256(m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + n - 32)));
    acc = _mm256_add_epi64(acc, _mm256_sad_epu8(x, y));
  }
  return acc;
}

}  // namespace

QM_AVX2 uint64_t RowSAD16Avx2(const uint16_t* a, const uint16_t* b, int pixels) {
  return SumLanes64(AddRow16(_mm256_setzero_si256(), a, b, pixels));
}

QM_AVX2 uint64_t BlockSAD16Avx2(const uint16_t* a, int aStride, const uint16_t* b, int bStride,
                                int pixels, int rows) {
  __m256i acc = _mm256_setzero_si256();
  for (int y = 0; y < rows; ++y, a += 4 * static_cast<ptrdiff_t>(aStride),
           b += 4 * static_cast<ptrdiff_t>(bStride))
    acc = AddRow16(acc, a, b, pixels);
  return SumLanes64(acc);
}

QM_AVX2 uint64_t BlockSAD8Avx2(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int n,
                               int rows) {
  if (n < 32) return BlockSAD8Sse2(a, aStride, b, bStride, n, rows);
  __m256i acc = _mm256_setzero_si256();
  for (int y = 0; y < rows; ++y, a += aStride, b += bStride) acc = AddRow8(acc, a, b, n);
  return SumLanes64(acc);
}

}  // namespace patsearch_pvt
