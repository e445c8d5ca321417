// The AVX2 forms of warpstage16.cpp, four pixels a step, the plain form
// for the last ones. A step's load reaches past its four pixels (4 bytes
// of 8-bit, 8 bytes of 16-bit pixels), so steps run while six remain.
#include <immintrin.h>

#include "prep/warpsample_pvt.h"

#define QM_AVX2 __attribute__((target("avx2")))

namespace warpsample {

QM_AVX2 void Bgr8ToRgbx16Avx2(const uint8_t* bgr, int n, uint16_t* rgbx) {
  // Each word is its byte twice (x 257), the fourth word zero; lane 0
  // makes pixels 0 and 1, lane 1 pixels 2 and 3 of the 16 bytes loaded.
  const __m256i pick = _mm256_setr_epi8(2, 2, 1, 1, 0, 0, -1, -1, 5, 5, 4, 4, 3, 3, -1, -1,  //
                                        8, 8, 7, 7, 6, 6, -1, -1, 11, 11, 10, 10, 9, 9, -1, -1);
  int i = 0;
  for (; i + 6 <= n; i += 4) {
    const __m256i v =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 3 * i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgbx + 4 * i), _mm256_shuffle_epi8(v, pick));
  }
  Bgr8ToRgbx16(bgr + 3 * i, n - i, rgbx + 4 * i);
}

QM_AVX2 void Bgr16ToRgbx16Avx2(const uint16_t* bgr, int n, uint16_t* rgbx) {
  // Pixels 0 and 1 (bytes 0..11) to lane 0, 2 and 3 (bytes 12..23) to
  // lane 1; then each lane's B, G, R words become R, G, B, 0.
  const __m256i halves = _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5);
  const __m256i order = _mm256_setr_epi8(4, 5, 2, 3, 0, 1, -1, -1, 10, 11, 8, 9, 6, 7, -1, -1,  //
                                         4, 5, 2, 3, 0, 1, -1, -1, 10, 11, 8, 9, 6, 7, -1, -1);
  int i = 0;
  for (; i + 6 <= n; i += 4) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgr + 3 * i));
    const __m256i w = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, halves), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgbx + 4 * i), w);
  }
  Bgr16ToRgbx16(bgr + 3 * i, n - i, rgbx + 4 * i);
}

}  // namespace warpsample
