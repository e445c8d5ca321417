// The AVX2 forms of warpstage8.cpp, eight pixels a step: byte shuffles
// within each 128-bit half, the plain form for the last pixels. Loads and
// stores stay inside the rows: a step reads 28 bytes of B, G, R from a
// pixel and writes 28 from one, so steps run while ten pixels remain.
#include <immintrin.h>

#include "prep/warpsample_pvt.h"

#define QM_AVX2 __attribute__((target("avx2")))

namespace warpsample {

QM_AVX2 void Bgr8ToBgra8Avx2(const uint8_t* bgr, const uint8_t* alphas, int n, uint8_t* bgra) {
  // Four pixels of B, G, R from each half's first 12 bytes, alpha lanes 0.
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1,
                                          2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 10 <= n; i += 8) {
    const __m256i v = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 3 * i)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 3 * i + 12)));
    __m256i a = opaque;
    if (alphas)
      a = _mm256_slli_epi32(
          _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(alphas + i))), 24);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgra + 4 * i),
                        _mm256_or_si256(_mm256_shuffle_epi8(v, spread), a));
  }
  Bgr8ToBgra8(bgr + 3 * i, alphas ? alphas + i : nullptr, n - i, bgra + 4 * i);
}

QM_AVX2 void Bgra8ToBgr8Avx2(const uint8_t* bgra, int n, uint8_t* bgr, uint8_t* alphas) {
  // Each half's four pixels to its first 12 bytes.
  const __m256i gather = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1,
                                          2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int i = 0;
  for (; i + 10 <= n; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgra + 4 * i));
    const __m256i c = _mm256_shuffle_epi8(v, gather);
    // The second store overwrites the first one's last four bytes.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr + 3 * i), _mm256_castsi256_si128(c));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr + 3 * i + 12), _mm256_extracti128_si256(c, 1));
    if (alphas) {
      const __m256i a = _mm256_srli_epi32(v, 24);
      const __m256i w = _mm256_packus_epi32(a, a);
      const __m256i b = _mm256_packus_epi16(w, w);  // each half: its four alphas first
      const uint32_t lo = uint32_t(_mm_cvtsi128_si32(_mm256_castsi256_si128(b)));
      const uint32_t hi = uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(b, 1)));
      const uint64_t both = uint64_t(lo) | uint64_t(hi) << 32;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(alphas + i), _mm_cvtsi64_si128(static_cast<long long>(both)));
    }
  }
  Bgra8ToBgr8(bgra + 4 * i, n - i, bgr + 3 * i, alphas ? alphas + i : nullptr);
}

}  // namespace warpsample
