// The bilinear blend the warp's samplers and the texture extraction share:
// four taps blended in single precision, operation by operation, so every
// caller gets the same bits for the same taps and fractions.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

// (p00 (1 - fx) + p01 fx) (1 - fy) + fy (p10 (1 - fx) + p11 fx) in each
// lane: top left, top right, bottom left, bottom right.
inline __m128 BilinearLerp(__m128 p00, __m128 p01, __m128 p10, __m128 p11, float fx, float fy) {
  const __m128 one = _mm_set1_ps(1), vx = _mm_set1_ps(fx), vy = _mm_set1_ps(fy);
  const __m128 gx = _mm_sub_ps(one, vx), gy = _mm_sub_ps(one, vy);
  const __m128 top = _mm_add_ps(_mm_mul_ps(p00, gx), _mm_mul_ps(p01, vx));
  const __m128 bottom = _mm_add_ps(_mm_mul_ps(p10, gx), _mm_mul_ps(p11, vx));
  return _mm_add_ps(_mm_mul_ps(top, gy), _mm_mul_ps(vy, bottom));
}

// R, G, B and the alpha byte (0 without `alphas`) blended from the 2 x 2
// float RGB pixels whose top left is p, rows `stride` pixels apart, alpha
// bytes at the same offsets from `alphas`. Reads only those four pixels.
inline __m128 BilinearRGBA(const float* p, const uint8_t* alphas, size_t stride, float fx, float fy) {
  const __m128 rgb = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  __m128 q[4];
  for (int r = 0; r < 2; ++r) {
    const float* row = p + 3 * stride * r;
    // Loads that stay inside the two pixels: row[0..3], and row[2..5]
    // moved down one lane.
    const __m128 left = _mm_and_ps(_mm_loadu_ps(row), rgb);
    const __m128 right = _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(_mm_loadu_ps(row + 2)), 4));
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps();
    if (alphas) {
      const uint8_t* a = alphas + stride * r;
      a0 = _mm_setr_ps(0, 0, 0, float(a[0]));
      a1 = _mm_setr_ps(0, 0, 0, float(a[1]));
    }
    q[2 * r] = _mm_or_ps(left, a0);
    q[2 * r + 1] = _mm_or_ps(right, a1);
  }
  return BilinearLerp(q[0], q[1], q[2], q[3], fx, fy);
}
