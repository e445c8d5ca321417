/*
 * Adds up absolute byte differences between a block and one window position in groups of four
 * rows, giving up between groups once the running sum has reached best.
 */
#include <immintrin.h>

#include "tracker/arealsad_pvt.h"

// 32 bytes a step, then 16, then the plain rule for the row's last bytes;
// the sum is looked at every four rows.
__attribute__((target("avx2"))) int64_t RgbBlockSadAvx2(const uint8_t* b, ptrdiff_t bs, const uint8_t* w,
                                                        ptrdiff_t ws, int n, int rows, int64_t best) {
  // Both round n down: n = 61 gives n32 = 32 and n16 = 48, so a row takes one 32-byte step, one
  // 16-byte step and 13 single bytes.
  const int n32 = n & ~31, n16 = n & ~15;
  int64_t sad = 0;
  for (int y = 0; y < rows && sad < best; y += 4) {
    __m256i wide = _mm256_setzero_si256();
    __m128i narrow = _mm_setzero_si128();
    int64_t tail = 0;
    // The last group may be short: with rows = 10 it covers rows 8 and 9 only.
    for (int r = y, end = rows < y + 4 ? rows : y + 4; r < end; ++r) {
      const uint8_t* br = b + r * bs;
      const uint8_t* wr = w + r * ws;
      for (int i = 0; i < n32; i += 32)
        wide = _mm256_add_epi64(wide, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(br + i)),
                                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wr + i))));
      if (n16 > n32)
        narrow = _mm_add_epi64(narrow, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(br + n32)),
                                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(wr + n32))));
      for (int i = n16; i < n; ++i) tail += std::abs(br[i] - wr[i]);
    }
    const __m128i half = _mm_add_epi64(_mm_add_epi64(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1)),
                                       narrow);
    sad += _mm_cvtsi128_si64(half) + _mm_extract_epi64(half, 1) + tail;
  }
  return sad;
}
