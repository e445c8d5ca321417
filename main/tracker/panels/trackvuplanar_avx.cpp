// The eight-wide rows of the planar tracker view's picture; blocks of eight
// columns from a multiple of 8 share one checker square, and the plain twin
// in trackvuplanar.cpp rounds the same way.
#include <immintrin.h>

#include "tracker/panels/trackvuplanar_pvt.h"

#define QM_AVX __attribute__((target("avx")))

namespace trackvuplanar_pvt {

QM_AVX void DibRowAvx(const DibTone& tone, const float* weight, const float* const bgr[3], int x0, int x1, int y,
                      uint8_t* out) {
  const __m256 scale = _mm256_set1_ps(tone.scale), bias = _mm256_set1_ps(tone.bias);
  const __m256 full = _mm256_set1_ps(255.0f), zero = _mm256_setzero_ps();
  int x = x0;
  alignas(32) int32_t bytes[3][8];
  for (; x + 8 <= x1; x += 8) {
    const float* c = tone.checker[((y >> 3) & 1) == ((x >> 3) & 1) ? 1 : 0];
    const __m256 a = _mm256_mul_ps(full, _mm256_loadu_ps(weight + x));
    const __m256 rest = _mm256_sub_ps(full, a);
    for (int k = 0; k < 3; ++k) {
      const __m256 p = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(bgr[k] + x), scale), bias);
      __m256 picture = _mm256_round_ps(_mm256_mul_ps(a, p), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
      picture = _mm256_min_ps(_mm256_max_ps(picture, zero), full);
      __m256 v = _mm256_add_ps(picture, _mm256_mul_ps(rest, _mm256_set1_ps(c[k])));
      v = _mm256_round_ps(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
      v = _mm256_min_ps(_mm256_max_ps(v, zero), full);
      _mm256_store_si256(reinterpret_cast<__m256i*>(bytes[k]), _mm256_cvttps_epi32(v));
    }
    uint8_t* o = out + 3 * x;
    for (int i = 0; i < 8; ++i, o += 3) {
      o[0] = static_cast<uint8_t>(bytes[0][i]);
      o[1] = static_cast<uint8_t>(bytes[1][i]);
      o[2] = static_cast<uint8_t>(bytes[2][i]);
    }
  }
  DibRowPlain(tone, weight, bgr, x, x1, y, out);
}

}  // namespace trackvuplanar_pvt
