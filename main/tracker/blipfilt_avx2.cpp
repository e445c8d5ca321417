/*
 * Multiplies 16-bit samples by 16-bit weights, 16 at a time, and adds up the high halves of the
 * products. The tap sum keeps one 16-bit total per output column over several source rows; the dot
 * product and the ring sum widen to 32 bits and fold all lanes into one number. No state is kept
 * between calls, and the loads are unaligned, so rows may start at any sample. The processor must
 * have AVX2 before any of it is called.
 */
#include <immintrin.h>

#include "tracker/blipfilt_pvt.h"

namespace {

// acc plus the 16 products (a[x] * b[x]) >> 16 as 32-bit lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i AddMulHi16(__m256i acc, const uint16_t* a,
                                                                        const uint16_t* b) {
  const __m256i p = _mm256_mulhi_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
  // Zero-extension to 32 bits keeps the running total from wrapping at 65536. The unpacks work
  // within each 128-bit half, so the lanes leave sample order, which a total does not mind.
  acc = _mm256_add_epi32(acc, _mm256_unpacklo_epi16(p, _mm256_setzero_si256()));
  return _mm256_add_epi32(acc, _mm256_unpackhi_epi16(p, _mm256_setzero_si256()));
}

__attribute__((target("avx2"), always_inline)) inline __m256i MulHiTap(const uint16_t* src, __m256i tap) {
  return _mm256_mulhi_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), tap);
}

}  // namespace

__attribute__((target("avx2"))) void BlipMulHiSumAvx2(const uint16_t* const* srcs, const uint16_t* taps,
                                                      int ntaps, uint16_t* out, int n) {
  int x = 0;
  // Four vectors a step share each tap's broadcast and source pointer; each
  // lane still adds its products in tap order.
  for (; x + 64 <= n; x += 64) {
    __m256i acc0 = _mm256_setzero_si256(), acc1 = acc0, acc2 = acc0, acc3 = acc0;
    for (int j = 0; j < ntaps; ++j) {
      const uint16_t* s = srcs[j] + x;
      // The cast only relabels the bits: a tap of 40000 becomes -25536, which the unsigned
      // multiply reads as 40000 again.
      const __m256i tap = _mm256_set1_epi16(static_cast<short>(taps[j]));
      // These lanes wrap at 65536 just as the plain kernel does. Taps that sum to at most 65536
      // never get there: even samples of 65535 give at most 65535.
      acc0 = _mm256_add_epi16(acc0, MulHiTap(s, tap));
      acc1 = _mm256_add_epi16(acc1, MulHiTap(s + 16, tap));
      acc2 = _mm256_add_epi16(acc2, MulHiTap(s + 32, tap));
      acc3 = _mm256_add_epi16(acc3, MulHiTap(s + 48, tap));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), acc0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 16), acc1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 32), acc2);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 48), acc3);
  }
  for (; x + 16 <= n; x += 16) {
    __m256i acc = _mm256_setzero_si256();
    for (int j = 0; j < ntaps; ++j)
      acc = _mm256_add_epi16(acc, MulHiTap(srcs[j] + x, _mm256_set1_epi16(static_cast<short>(taps[j]))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), acc);
  }
  // For n = 100 the first loop covers 64 columns, the second 32, and this call the last 4.
  BlipMulHiSumPlain(srcs, taps, ntaps, out, x, n);
}

__attribute__((target("avx2"))) uint32_t BlipMulHiDotAvx2(const uint16_t* a, const uint16_t* b, int n) {
  __m256i acc = _mm256_setzero_si256();
  int x = 0;
  for (; x + 16 <= n; x += 16) acc = AddMulHi16(acc, a + x, b + x);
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
  for (int i = 0; i < rows; ++i) {
    const uint16_t* a = first + i * stride;
    const uint16_t* b = weights + i * rowLen;
    int x = 0;
    for (; x + 16 <= rowLen; x += 16) acc = AddMulHi16(acc, a + x, b + x);
    // With rowLen a multiple of 8, exactly 8 samples are left here: 24 is one step of 16 and this
    // one. Another length would make the load run past the row.
    if (x < rowLen) {
      const __m128i p = _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)),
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
