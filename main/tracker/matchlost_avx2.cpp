// The 32-byte form of the lost-match fit's sums: whole sums, equal to the
// plain loop's.
#include <immintrin.h>

#include <cstdint>

#include "tracker/matchlost.h"

#define QM_AVX2 __attribute__((target("avx2")))

namespace matchlost_pvt {

namespace {

// 32 zero bytes, then 32 of 255: the 32 bytes from kKeep + k keep their
// last k.
alignas(64) const uint8_t kKeep[64] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

QM_AVX2 inline uint64_t SumLanes64(__m256i v) {
  const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(s)) + static_cast<uint64_t>(_mm_extract_epi64(s, 1));
}

// The 32-bit lanes of v widened and added into the 64-bit lanes of acc.
QM_AVX2 inline __m256i Widen(__m256i acc, __m256i v) {
  acc = _mm256_add_epi64(acc, _mm256_cvtepu32_epi64(_mm256_castsi256_si128(v)));
  return _mm256_add_epi64(acc, _mm256_cvtepu32_epi64(_mm256_extracti128_si256(v, 1)));
}

}  // namespace

// Sums by sum of absolute differences from zero; products by multiply-adds
// of the bytes widened to 16 bits into 32-bit lanes, which take at most
// 4 x 65025 a step and are widened at every row's end (2048 steps of a
// 65536-byte row stay below 2^31).
QM_AVX2 void FitSums8Avx2(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int n, int rows,
                          uint64_t out[5]) {
  if (n < 32) {
    FitSums8Plain(a, aStride, b, bStride, n, rows, out);
    return;
  }
  const __m256i zero = _mm256_setzero_si256();
  const int rest = n & 31;
  const __m256i keep = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kKeep + rest));
  __m256i sp = zero, sq = zero, spp = zero, sqq = zero, spq = zero;
  for (int y = 0; y < rows; ++y, a += aStride, b += bStride) {
    __m256i pp = zero, qq = zero, pq = zero;
    auto step = [&](__m256i x, __m256i z) QM_AVX2 {
      sp = _mm256_add_epi64(sp, _mm256_sad_epu8(x, zero));
      sq = _mm256_add_epi64(sq, _mm256_sad_epu8(z, zero));
      const __m256i xl = _mm256_unpacklo_epi8(x, zero), xh = _mm256_unpackhi_epi8(x, zero);
      const __m256i zl = _mm256_unpacklo_epi8(z, zero), zh = _mm256_unpackhi_epi8(z, zero);
      pp = _mm256_add_epi32(pp, _mm256_add_epi32(_mm256_madd_epi16(xl, xl), _mm256_madd_epi16(xh, xh)));
      qq = _mm256_add_epi32(qq, _mm256_add_epi32(_mm256_madd_epi16(zl, zl), _mm256_madd_epi16(zh, zh)));
      pq = _mm256_add_epi32(pq, _mm256_add_epi32(_mm256_madd_epi16(xl, zl), _mm256_madd_epi16(xh, zh)));
    };
    int i = 0;
    for (; i + 32 <= n; i += 32)
      step(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)));
    if (rest)  // the row's last 32 bytes, those already counted cut to zero
      step(_mm256_and_si256(keep, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + n - 32))),
           _mm256_and_si256(keep, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + n - 32))));
    spp = Widen(spp, pp);
    sqq = Widen(sqq, qq);
    spq = Widen(spq, pq);
  }
  out[0] = SumLanes64(sp);
  out[1] = SumLanes64(sq);
  out[2] = SumLanes64(spp);
  out[3] = SumLanes64(sqq);
  out[4] = SumLanes64(spq);
}

}  // namespace matchlost_pvt
