// The AVX projection kernel: eight lanes per step, the same operations in
// the same order as the plain kernel, so both agree bit for bit.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>

#include "persp/projverts.h"

#define QM_AVX __attribute__((target("avx")))

// Works in blocks of 64 and steps of eight, so `first` must be a multiple of 64 for each mask byte
// to belong to one group of eight vertices. The camera positions come from the loader shared with
// the plain kernel.
QM_AVX void ProjectVerticesAVX(const ProjectParams* p, int first, int count) {
  alignas(32) float x[64], y[64], z[64], sxv[8], syv[8], sdv[8];
  const __m256 sx = _mm256_set1_ps(p->sx), sy = _mm256_set1_ps(p->sy), sz = _mm256_set1_ps(p->sz);
  const __m256 kx = _mm256_set1_ps(p->kx), ky = _mm256_set1_ps(p->ky);
  const __m256 ox = _mm256_set1_ps(p->ox), oy = _mm256_set1_ps(p->oy);
  const __m256 nearLimit = _mm256_set1_ps(p->nearLimit), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1);
  const __m256 limit = _mm256_set1_ps(kProjectPixelLimit), negLimit = _mm256_set1_ps(-kProjectPixelLimit);
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  const int end = first + count;
  for (int b = first; b < end; b += 64) {
    const int n = std::min(64, end - b);
    LoadCameraBlock(p, b, n, x, y, z);
    // A partial group runs at full width: n = 10 gives 16 lanes, and lanes 10 to 15 project the
    // loader's zeros. The outputs are written for them too, so the arrays need their rounded-up
    // size.
    const int lanes = (n + 7) & ~7;
    for (int g = 0; g < lanes; g += 8) {
      const __m256 vx = _mm256_load_ps(x + g), vy = _mm256_load_ps(y + g), vz = _mm256_load_ps(z + g);
      const __m256 X = _mm256_mul_ps(vx, sx), Y = _mm256_mul_ps(vy, sy), d = _mm256_mul_ps(vz, sz);
      const __m256 atEye = _mm256_cmp_ps(d, zero, _CMP_EQ_OQ);
      // A vertex with d exactly 0 gets the factor 1 instead of an infinite reciprocal, so its
      // pixel stays finite for finite input.
      const __m256 r = _mm256_blendv_ps(_mm256_div_ps(one, d), one, atEye);
      const __m256 px = _mm256_add_ps(ox, _mm256_mul_ps(_mm256_mul_ps(kx, X), r));
      const __m256 py = _mm256_add_ps(oy, _mm256_mul_ps(_mm256_mul_ps(ky, Y), r));
      // The ordered compares are false for NaN, so a vertex without a usable position gets a 0
      // bit.
      __m256 visible = _mm256_cmp_ps(d, nearLimit, _CMP_GT_OQ);
      visible = _mm256_and_ps(visible, _mm256_cmp_ps(_mm256_and_ps(px, absMask), limit, _CMP_LE_OQ));
      visible = _mm256_and_ps(visible, _mm256_cmp_ps(py, negLimit, _CMP_GE_OQ));
      visible = _mm256_and_ps(visible, _mm256_cmp_ps(py, limit, _CMP_LE_OQ));
      // Lane k lands in bit k, which gives vertex 13 bit 5 of byte 1.
      p->visible[(b + g) / 8] = uint8_t(_mm256_movemask_ps(visible));
      _mm256_store_ps(sxv, px), _mm256_store_ps(syv, py), _mm256_store_ps(sdv, d);
      for (int k = 0; k < 8; k++) {
        const int i = g + k;
        float* s = p->screen + 3 * size_t(b + i);
        s[0] = sxv[k], s[1] = syv[k], s[2] = sdv[k];
        // An aligned store: `camera` must start on a 16-byte boundary. The fourth float is set to
        // 0.
        _mm_store_ps(p->camera + 4 * size_t(b + i), _mm_setr_ps(x[i], y[i], z[i], 0));
      }
    }
  }
}
