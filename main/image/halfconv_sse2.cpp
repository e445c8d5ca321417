// The portable float-to-half row, on the SSE2 instructions every x86-64
// processor has: the element formula of FloatToHalf done for eight floats
// at once without branches, bit for bit the same halves. Subnormal halves
// come from adding 0.5, whose unit in the last place is the smallest
// subnormal half, 2^-24: the addition rounds to nearest, ties to even, as
// the element formula does.
#include "image/halfconv.h"

#include <emmintrin.h>

namespace {

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Four floats as four halves, each in the low 16 bits of its lane.
inline __m128i HalfBits(__m128 v) {
  const __m128i x = _mm_castps_si128(v);
  const __m128i a = _mm_and_si128(x, _mm_set1_epi32(0x7FFFFFFF));
  const __m128i sign = _mm_and_si128(_mm_srli_epi32(x, 16), _mm_set1_epi32(0x8000));
  // Normal: rebias the exponent and round the 13 dropped bits to even.
  const __m128i odd = _mm_and_si128(_mm_srli_epi32(a, 13), _mm_set1_epi32(1));
  const __m128i normal = _mm_srli_epi32(
      _mm_add_epi32(_mm_add_epi32(a, _mm_set1_epi32(static_cast<int>(0xC8000FFFu))), odd), 13);
  const __m128 sum = _mm_add_ps(_mm_castsi128_ps(a), _mm_set1_ps(0.5f));
  const __m128i subnormal = _mm_sub_epi32(_mm_castps_si128(sum), _mm_set1_epi32(0x3F000000));
  // A not-a-number keeps its top ten fraction bits, at least one of them set.
  __m128i m = _mm_and_si128(_mm_srli_epi32(a, 13), _mm_set1_epi32(0x3FF));
  m = _mm_or_si128(m, _mm_and_si128(_mm_cmpeq_epi32(m, _mm_setzero_si128()), _mm_set1_epi32(1)));
  const __m128i infinity = _mm_set1_epi32(0x7C00);
  __m128i h = Select(_mm_cmplt_epi32(a, _mm_set1_epi32(0x38800000)), subnormal, normal);
  h = Select(_mm_cmpgt_epi32(a, _mm_set1_epi32(0x477FEFFF)), infinity, h);  // 65520 and above
  h = Select(_mm_cmpgt_epi32(a, _mm_set1_epi32(0x7F800000)), _mm_or_si128(infinity, m), h);
  return _mm_or_si128(h, sign);
}

// Eight halves from two vectors of four: packed as signed values around
// 0x8000, which the saturating pack keeps exactly.
inline __m128i PackHalves(__m128i lo, __m128i hi) {
  const __m128i bias = _mm_set1_epi32(0x8000);
  __m128i packed = _mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias));
  return _mm_xor_si128(packed, _mm_set1_epi16(static_cast<short>(0x8000)));
}

}  // namespace

namespace halfconv {

void FloatToHalfRowTable(const float* src, uint16_t* dst, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i lo = HalfBits(_mm_loadu_ps(src + i)), hi = HalfBits(_mm_loadu_ps(src + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), PackHalves(lo, hi));
  }
  for (; i < n; ++i) dst[i] = FloatToHalf(src[i]);
}

}  // namespace halfconv
