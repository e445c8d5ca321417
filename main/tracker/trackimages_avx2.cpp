// The 32-byte form of the 8-bit fetch's conversion: four 16-bit pixels a
// step to their twelve high bytes. Equal to the plain loop for every input.
#include <immintrin.h>

#include "tracker/trackimages.h"

#define QM_AVX2 __attribute__((target("avx2")))

namespace trackimages_pvt {

QM_AVX2 void HighBytes3Avx2(const uint16_t* p, int pixels, uint8_t* out) {
  // Each 128-bit half holds two pixels; its six high bytes go to bytes 0-5
  // of the low half and 6-11 of the high half, the rest zero, so the two
  // halves or-ed together are the four pixels' twelve bytes.
  const __m256i pick = _mm256_setr_epi8(1, 3, 5, 9, 11, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                        -1, -1, -1, -1, -1, -1, 1, 3, 5, 9, 11, 13, -1, -1, -1, -1);
  int x = 0;
  // Each store writes sixteen bytes, four past the step's own: they land on
  // pixels a later step writes, so the vector steps stop six pixels short.
  for (; x + 6 <= pixels; x += 4, p += 16, out += 12) {
    const __m256i s = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), pick);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_or_si128(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1)));
  }
  HighBytes3Plain(p, pixels - x, out);
}

}  // namespace trackimages_pvt
