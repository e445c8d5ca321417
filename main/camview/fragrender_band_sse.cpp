// The SSE band loop: pixels one at a time until the depth pointer is 16-byte
// aligned, then four at a time, then the tail one at a time. Every pixel's
// depth is depth + i * step in float, as in the plain loop, and the
// comparisons are the same ordered ones (a NaN depth writes nothing), so the
// two agree bit for bit.
#include <emmintrin.h>

#include <cstdint>

#include "camview/fragrender.h"
#include "camview/fragrender_pvt.h"

namespace {

inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128i SelectI(__m128 mask, __m128i a, __m128i b) {
  const __m128i m = _mm_castps_si128(mask);
  return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}

// Pixels before the depth row is 16-byte aligned, at most n.
int Head(const float* depthRow, int n) {
  const int misaligned = static_cast<int>((reinterpret_cast<uintptr_t>(depthRow) >> 2) & 3);
  const int head = misaligned ? 4 - misaligned : 0;
  return head < n ? head : n;
}

}  // namespace

void FragApplySpanSSE(const FragSpan& s, uint32_t* colourRow, float* depthRow) {
  const FragRule rule = FragRuleOf(s.mode);
  if (rule == FragRule::kNone) return;
  if (!colourRow && (rule == FragRule::kOverlay || rule == FragRule::kNoDepth)) return;
  const int n = s.length;
  const __m128i c = _mm_set1_epi32(static_cast<int>(s.colour));
  if (rule == FragRule::kNoDepth) {
    int i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(colourRow + i), c);
    for (; i < n; ++i) colourRow[i] = s.colour;
    return;
  }
  const int head = Head(depthRow, n);
  int i = 0;
  for (; i < head; ++i) FragApplyPixel(rule, s, i, colourRow, depthRow);
  const __m128 step = _mm_set1_ps(s.step), base = _mm_set1_ps(s.depth);
  __m128i idx = _mm_setr_epi32(i, i + 1, i + 2, i + 3);
  const __m128i four = _mm_set1_epi32(4);
  for (; i + 4 <= n; i += 4, idx = _mm_add_epi32(idx, four)) {
    const __m128 d = _mm_add_ps(base, _mm_mul_ps(_mm_cvtepi32_ps(idx), step));
    const __m128 z = _mm_load_ps(depthRow + i);
    __m128i* cp = reinterpret_cast<__m128i*>(colourRow + i);
    if (rule == FragRule::kNormal) {
      const __m128 m = _mm_cmplt_ps(d, z);
      _mm_store_ps(depthRow + i, Select(m, d, z));
      if (colourRow) _mm_storeu_si128(cp, SelectI(m, c, _mm_loadu_si128(cp)));
    } else if (rule == FragRule::kOverlay) {
      _mm_storeu_si128(cp, SelectI(_mm_cmple_ps(d, z), c, _mm_loadu_si128(cp)));
    } else {
      _mm_store_ps(depthRow + i, Select(_mm_cmplt_ps(d, z), d, z));
    }
  }
  for (; i < n; ++i) FragApplyPixel(rule, s, i, colourRow, depthRow);
}
