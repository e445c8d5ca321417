#include <immintrin.h>

#include "tracker/blipextrema_pvt.h"

namespace {

// Samples with the sign bit flipped, so that signed compares order them as
// unsigned.
__attribute__((target("avx2"), always_inline)) inline __m256i Load(const uint16_t* p) {
  return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), _mm256_set1_epi16(-32768));
}

// Max and min masks (all ones per 16-bit lane) of the 16 pixels from x.
__attribute__((target("avx2"), always_inline)) inline void Sixteen(const uint16_t* a, const uint16_t* m, const uint16_t* b, int x,
                                                    __m256i* isMax, __m256i* isMin) {
  const __m256i h = Load(m + x);
  const __m256i ul = Load(a + x - 1), u = Load(a + x), ur = Load(a + x + 1), l = Load(m + x - 1);
  const __m256i r = Load(m + x + 1), dl = Load(b + x - 1), d = Load(b + x), dr = Load(b + x + 1);
  const __m256i gtBefore = _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi16(h, ul), _mm256_cmpgt_epi16(h, u)),
                                            _mm256_and_si256(_mm256_cmpgt_epi16(h, ur), _mm256_cmpgt_epi16(h, l)));
  const __m256i ltBefore = _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi16(ul, h), _mm256_cmpgt_epi16(u, h)),
                                            _mm256_and_si256(_mm256_cmpgt_epi16(ur, h), _mm256_cmpgt_epi16(l, h)));
  const __m256i laterAbove = _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi16(r, h), _mm256_cmpgt_epi16(dl, h)),
                                             _mm256_or_si256(_mm256_cmpgt_epi16(d, h), _mm256_cmpgt_epi16(dr, h)));
  const __m256i laterBelow = _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi16(h, r), _mm256_cmpgt_epi16(h, dl)),
                                             _mm256_or_si256(_mm256_cmpgt_epi16(h, d), _mm256_cmpgt_epi16(h, dr)));
  // Each equal neighbour adds -1; at most one equal leaves the sum above -2.
  const __m256i equal = _mm256_add_epi16(_mm256_add_epi16(_mm256_cmpeq_epi16(h, r), _mm256_cmpeq_epi16(h, dl)),
                                         _mm256_add_epi16(_mm256_cmpeq_epi16(h, d), _mm256_cmpeq_epi16(h, dr)));
  const __m256i fewEqual = _mm256_cmpgt_epi16(equal, _mm256_set1_epi16(-2));
  *isMax = _mm256_andnot_si256(laterAbove, _mm256_and_si256(gtBefore, fewEqual));
  *isMin = _mm256_andnot_si256(laterBelow, _mm256_and_si256(ltBefore, fewEqual));
}

// 32 lane masks as 32 bits in pixel order: the byte pack interleaves the
// two halves by 128-bit lane, the permute puts them back.
__attribute__((target("avx2"), always_inline)) inline uint32_t Bits(__m256i lo, __m256i hi) {
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(lo, hi), 0xD8);
  return static_cast<uint32_t>(_mm256_movemask_epi8(packed));
}

}  // namespace

__attribute__((target("avx2"))) int BlipRowExtremaAvx2(const uint16_t* a, const uint16_t* m, const uint16_t* b,
                                                       int x0, int x1, uint64_t* maxima, uint64_t* minima) {
  int x = x0;
  // Loads reach x + 32, the right neighbour of the step's last pixel.
  for (; x + 32 <= x1; x += 32) {
    __m256i max0, min0, max1, min1;
    Sixteen(a, m, b, x, &max0, &min0);
    Sixteen(a, m, b, x + 16, &max1, &min1);
    const int bit = (x - x0) & 63;
    maxima[(x - x0) >> 6] |= uint64_t{Bits(max0, max1)} << bit;
    minima[(x - x0) >> 6] |= uint64_t{Bits(min0, min1)} << bit;
  }
  // The tail as one more step ending at x1, overlapping the last: the
  // pixels it repeats get the same bits again.
  if (x < x1 && x1 - x0 >= 32) {
    const int xs = x1 - 32, bit = (xs - x0) & 63, word = (xs - x0) >> 6;
    __m256i max0, min0, max1, min1;
    Sixteen(a, m, b, xs, &max0, &min0);
    Sixteen(a, m, b, xs + 16, &max1, &min1);
    const uint64_t maxBits = Bits(max0, max1), minBits = Bits(min0, min1);
    maxima[word] |= maxBits << bit;
    minima[word] |= minBits << bit;
    if (bit > 32) {
      maxima[word + 1] |= maxBits >> (64 - bit);
      minima[word + 1] |= minBits >> (64 - bit);
    }
    x = x1;
  }
  return x;
}
