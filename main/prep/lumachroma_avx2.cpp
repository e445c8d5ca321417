// The luma/chroma blur's passes with fused multiply-adds (see the header).
// Sums run centre first, then the pairs outwards; each output's sum is one
// chain, and neighbouring outputs' chains run side by side.
#include <immintrin.h>

#include <algorithm>

#include "prep/lumachroma_pvt.h"

#define QM_FMA __attribute__((target("avx2,fma")))

namespace {

// Output x of a row whose taps reach past an end: the edge value repeats.
float EdgeSample(const float* in, int w, const float* kc, int r, int x) {
  float acc = kc[0] * in[x];
  for (int i = 1; i <= r; ++i) acc += kc[i] * (in[std::max(x - i, 0)] + in[std::min(x + i, w - 1)]);
  return acc;
}

}  // namespace

QM_FMA void LumaChromaRowFma(const float* in, int w, const float* kh, int r, float* out) {
  const float* kc = kh + r;  // kc[i] is the tap i either side
  const int lo = std::min(r, w), hi = std::max(w - r, lo);
  int x = lo;
  for (; x + 16 <= hi; x += 16) {
    const float* p = in + x;
    __m256 a0 = _mm256_mul_ps(_mm256_set1_ps(kc[0]), _mm256_loadu_ps(p));
    __m256 a1 = _mm256_mul_ps(_mm256_set1_ps(kc[0]), _mm256_loadu_ps(p + 8));
    for (int i = 1; i <= r; ++i) {
      const __m256 t = _mm256_set1_ps(kc[i]);
      a0 = _mm256_fmadd_ps(_mm256_add_ps(_mm256_loadu_ps(p - i), _mm256_loadu_ps(p + i)), t, a0);
      a1 = _mm256_fmadd_ps(_mm256_add_ps(_mm256_loadu_ps(p + 8 - i), _mm256_loadu_ps(p + 8 + i)), t, a1);
    }
    _mm256_storeu_ps(out + x, a0);
    _mm256_storeu_ps(out + x + 8, a1);
  }
  for (; x + 8 <= hi; x += 8) {
    const float* p = in + x;
    __m256 a = _mm256_mul_ps(_mm256_set1_ps(kc[0]), _mm256_loadu_ps(p));
    for (int i = 1; i <= r; ++i)
      a = _mm256_fmadd_ps(_mm256_add_ps(_mm256_loadu_ps(p - i), _mm256_loadu_ps(p + i)), _mm256_set1_ps(kc[i]), a);
    _mm256_storeu_ps(out + x, a);
  }
  for (; x < hi; ++x) out[x] = EdgeSample(in, w, kc, r, x);
  for (int k = 0; k < lo; ++k) out[k] = EdgeSample(in, w, kc, r, k);
  for (int k = hi; k < w; ++k) out[k] = EdgeSample(in, w, kc, r, k);
}

// Row c - i and row c + 1 + i are loaded once each for tap i: the first
// pairs with row c + i (loaded for tap i - 1) for out0, the second with
// row c + 1 - i (loaded for tap i - 1) for out1.
QM_FMA void LumaChromaColumnPairFma(const float* const* rows, int taps, const float* kv, int n, float* out0,
                                    float* out1) {
  const int r = taps / 2;
  const float* kc = kv + r;
  const float* const* mid = rows + r;  // mid[j] is row c + j
  int k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m256 k0 = _mm256_set1_ps(kc[0]);
    __m256 l0 = _mm256_loadu_ps(mid[0] + k), l1 = _mm256_loadu_ps(mid[0] + k + 8);  // row c + 1 - i
    __m256 h0 = _mm256_loadu_ps(mid[1] + k), h1 = _mm256_loadu_ps(mid[1] + k + 8);  // row c + i
    __m256 a0 = _mm256_mul_ps(k0, l0), a1 = _mm256_mul_ps(k0, l1);
    __m256 b0 = _mm256_mul_ps(k0, h0), b1 = _mm256_mul_ps(k0, h1);
    for (int i = 1; i <= r; ++i) {
      const __m256 t = _mm256_set1_ps(kc[i]);
      const __m256 d0 = _mm256_loadu_ps(mid[-i] + k), d1 = _mm256_loadu_ps(mid[-i] + k + 8);
      const __m256 u0 = _mm256_loadu_ps(mid[i + 1] + k), u1 = _mm256_loadu_ps(mid[i + 1] + k + 8);
      a0 = _mm256_fmadd_ps(_mm256_add_ps(d0, h0), t, a0);
      a1 = _mm256_fmadd_ps(_mm256_add_ps(d1, h1), t, a1);
      b0 = _mm256_fmadd_ps(_mm256_add_ps(l0, u0), t, b0);
      b1 = _mm256_fmadd_ps(_mm256_add_ps(l1, u1), t, b1);
      l0 = d0, l1 = d1, h0 = u0, h1 = u1;
    }
    _mm256_storeu_ps(out0 + k, a0);
    _mm256_storeu_ps(out0 + k + 8, a1);
    _mm256_storeu_ps(out1 + k, b0);
    _mm256_storeu_ps(out1 + k + 8, b1);
  }
  for (; k < n; ++k) {
    float a = kc[0] * mid[0][k], b = kc[0] * mid[1][k];
    for (int i = 1; i <= r; ++i) {
      a += kc[i] * (mid[-i][k] + mid[i][k]);
      b += kc[i] * (mid[1 - i][k] + mid[1 + i][k]);
    }
    out0[k] = a;
    out1[k] = b;
  }
}
