// The AVX2 form of the bilinear row: four output pixels a step. Each 32-bit
// lane pairs a channel's left and right samples, offset by -32768 so they
// fit signed 16 bits; one multiply-add blends the pair, and the offset
// (hrz x 32768 before the shift) comes off exactly, so the floors equal the
// plain loop's.
#include <immintrin.h>

#include <cstring>

#include "tracker/upsample.h"

#define QM_AVX2 __attribute__((target("avx2")))

namespace upsample_pvt {

QM_AVX2 void BilinearRowAvx2(const uint16_t* v, int n, int hrz, uint16_t* out) {
  const __m128i shift = _mm_cvtsi32_si128(hrz == 8 ? 3 : 2);
  const __m256i sign = _mm256_set1_epi16(static_cast<short>(0x8000));
  // Weights of pixels 2k (low half) and 2k + 1 (high half): (hrz - i, i)
  // for the three colours, (hrz, 0) for the fourth sample, which repeats
  // the left pixel's.
  __m256i w[4];
  for (int k = 0; k < hrz / 2; ++k) {
    const short h = static_cast<short>(hrz), i0 = static_cast<short>(2 * k),
                i1 = static_cast<short>(2 * k + 1);
    const short a0 = static_cast<short>(h - i0), a1 = static_cast<short>(h - i1);
    w[k] = _mm256_setr_epi16(a0, i0, a0, i0, a0, i0, h, 0, a1, i1, a1, i1, a1, i1, h, 0);
  }
  for (int x = 0; x + 1 < n; ++x, v += 4) {
    const __m128i lr = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + 4)));
    const __m256i pairs = _mm256_xor_si256(_mm256_broadcastsi128_si256(lr), sign);
    for (int k = 0; k < hrz / 2; k += 2, out += 16) {
      const __m256i a = _mm256_sra_epi32(_mm256_madd_epi16(pairs, w[k]), shift);
      const __m256i b = _mm256_sra_epi32(_mm256_madd_epi16(pairs, w[k + 1]), shift);
      // packs interleaves by 128-bit half: pixels 2k, 2k + 2, 2k + 1, 2k + 3.
      __m256i px = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_xor_si256(px, sign));
    }
  }
  if (n > 0) std::memcpy(out, v, 8);
}

QM_AVX2 void BilinearColumnAvx2(const uint16_t* a, const uint16_t* c, int n, int hrz, int j,
                                uint16_t* out) {
  const __m128i shift = _mm_cvtsi32_si128(hrz == 8 ? 3 : 2);
  const __m256i sign = _mm256_set1_epi16(static_cast<short>(0x8000));
  // Each sample paired with the one below it, weighted (hrz - j, j) for the
  // colours and (hrz, 0) for the fourth sample; as across the row, the
  // samples are offset to signed and back.
  const short h = static_cast<short>(hrz), up = static_cast<short>(hrz - j), dn = static_cast<short>(j);
  const __m256i w = _mm256_setr_epi16(up, dn, up, dn, up, dn, h, 0, up, dn, up, dn, up, dn, h, 0);
  int x = 0;
  for (; x + 4 <= n; x += 4, a += 16, c += 16, out += 16) {
    const __m256i ta = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)), sign);
    const __m256i tc = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c)), sign);
    const __m256i lo = _mm256_sra_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(ta, tc), w), shift);
    const __m256i hi = _mm256_sra_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(ta, tc), w), shift);
    // Unpacking and packing both work by 128-bit half, so the order holds.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_xor_si256(_mm256_packs_epi32(lo, hi), sign));
  }
  BilinearColumnPlain(a, c, n - x, hrz, j, out);
}

}  // namespace upsample_pvt
