// The grey anaglyph's AVX2 kernel: eight pixels per vector, the same integer
// sums and shift as the plain kernel, so both agree bit for bit.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "persp/perspect.h"

#define QM_AVX2 __attribute__((target("avx2")))

namespace {

// Each pixel's grey, (r + g + b) >> 2, in its red, green and blue bytes;
// alpha zero.
QM_AVX2 inline __m256i GreyOf(__m256i px, __m256i rgbOnes, __m256i ones16, __m256i spread) {
  const __m256i pairs = _mm256_maddubs_epi16(px, rgbOnes);  // r + g, b (at most 510: no saturation)
  const __m256i sums = _mm256_madd_epi16(pairs, ones16);    // r + g + b per pixel
  return _mm256_shuffle_epi8(_mm256_srli_epi32(sums, 2), spread);
}

}  // namespace

QM_AVX2 void LumaCombineAVX2(const uint8_t* l, uint8_t* r, size_t n, int channels) {
  const int fromLeft = (channels & 0x08 ? 0xFF : 0) | (channels & 0x10 ? 0xFF00 : 0) | (channels & 0x20 ? 0xFF0000 : 0);
  const __m256i maskL = _mm256_set1_epi32(fromLeft), maskR = _mm256_set1_epi32(~fromLeft & 0x00FFFFFF);
  const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
  const __m256i rgbOnes = _mm256_set1_epi32(0x00010101), ones16 = _mm256_set1_epi16(1);
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1,  //
                                          0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i vl = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l + 4 * i));
    const __m256i vr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + 4 * i));
    const __m256i gl = GreyOf(vl, rgbOnes, ones16, spread), gr = GreyOf(vr, rgbOnes, ones16, spread);
    const __m256i out = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(gl, maskL), _mm256_and_si256(gr, maskR)),
                                        _mm256_and_si256(vr, alpha));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + 4 * i), out);
  }
  if (i < n) LumaCombinePlain(l + 4 * i, r + 4 * i, n - i, channels);
}
