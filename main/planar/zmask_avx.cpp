// The eight-wide loops of the coverage masks; the plain twins in zmask.cpp
// round the same way.
#include <immintrin.h>

#include <cstring>

#include "planar/zmask_pvt.h"

#define QM_AVX __attribute__((target("avx")))

namespace zmask_pvt {

QM_AVX void AddRunAvx(float* m, int n, float w) {
  const __m256 vw = _mm256_set1_ps(w), lo = _mm256_setzero_ps(), hi = _mm256_set1_ps(1.0f);
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256 v = _mm256_add_ps(_mm256_loadu_ps(m + x), vw);
    _mm256_storeu_ps(m + x, _mm256_min_ps(_mm256_max_ps(v, lo), hi));
  }
  AddRunPlain(m + x, n - x, w);
}

namespace {

// Eight bytes from a as floats times k, after 255 - a when inverted.
QM_AVX __m256 Eight(const uint8_t* a, bool invert, __m256 k) {
  int b[2];
  std::memcpy(b, a, 8);
  __m128i lo = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(b[0]));
  __m128i hi = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(b[1]));
  if (invert) {
    const __m128i full = _mm_set1_epi32(255);
    lo = _mm_sub_epi32(full, lo);
    hi = _mm_sub_epi32(full, hi);
  }
  const __m256i v = _mm256_insertf128_si256(_mm256_castsi128_si256(lo), hi, 1);
  return _mm256_mul_ps(_mm256_cvtepi32_ps(v), k);
}

}  // namespace

QM_AVX void AlphaRowAvx(const uint8_t* a, float* m, int n, bool invert) {
  const __m256 k = _mm256_set1_ps(1.0f / 255);
  int x = 0;
  for (; x + 32 <= n; x += 32)
    for (int g = 0; g < 32; g += 8) _mm256_storeu_ps(m + x + g, Eight(a + x + g, invert, k));
  AlphaRowPlain(a + x, m + x, n - x, invert);
}

}  // namespace zmask_pvt
