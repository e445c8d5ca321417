// The bilinear filter's row form with the AVX target. A sample's three
// channels sit in three lanes of one vector and go through the point form's
// products and sums in its order, so each result is the point form's, bit
// for bit; only these functions carry the AVX target.
#include <immintrin.h>

#include "duzeruzur/vssample_pvt.h"

#define QM_AVX __attribute__((target("avx")))

namespace {

// R, G, B of the pixel at p as doubles in lanes 0..2 (lane 3 zero). The
// masked load reads no fourth float, so the image's last pixel is safe.
QM_AVX inline __m256d Pixel(const float* p) {
  const __m128i mask = _mm_set_epi32(0, -1, -1, -1);
  return _mm256_cvtps_pd(_mm_maskload_ps(p, mask));
}

// The colour of one sample from its axes, as the point form blends it.
QM_AVX inline void Blend(const BilinearSource& s, float* c, int ix, int iy, double tx, double ty, __m128 opaque) {
  const size_t w = s.w, at = static_cast<size_t>(iy) * w + ix;
  const float* top = s.rgb + 3 * at;
  const float* bottom = top + 3 * w;
  PrefetchRowBelow(bottom, w);
  const double w00 = (1 - tx) * (1 - ty), w10 = tx * (1 - ty), w01 = (1 - tx) * ty, w11 = tx * ty;
  __m256d sum = _mm256_mul_pd(_mm256_set1_pd(w00), Pixel(top));
  sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(w10), Pixel(top + 3)));
  sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(w01), Pixel(bottom)));
  sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(w11), Pixel(bottom + 3)));
  // Lane 3 summed zeros; it takes the alpha.
  _mm_storeu_ps(c, _mm_blend_ps(_mm256_cvtpd_ps(sum), opaque, 8));
  if (s.alpha) c[3] = BilinearAlpha(s.alpha + at, w, tx, ty);
}

QM_AVX inline __m256d Load4(const double* p) { return _mm256_loadu_pd(p); }
QM_AVX inline __m256d Load4(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }

// BilinearAxis for four positions: the mask of those inside, their left
// (top) pixels and weights, through the same operations.
QM_AVX inline int Axis4(__m256d p, int size, int* i, double* t) {
  const __m256d inside =
      _mm256_and_pd(_mm256_cmp_pd(p, _mm256_set1_pd(-1), _CMP_GE_OQ), _mm256_cmp_pd(p, _mm256_set1_pd(size), _CMP_LT_OQ));
  const int mask = _mm256_movemask_pd(inside);
  if (mask == 0) return 0;
  // Outside lanes may not convert; they are left out below.
  const __m256d q = _mm256_blendv_pd(_mm256_setzero_pd(), p, inside);
  __m128i k = _mm_sub_epi32(_mm256_cvttpd_epi32(_mm256_add_pd(q, _mm256_set1_pd(1))), _mm_set1_epi32(1));
  __m256d tv = _mm256_sub_pd(q, _mm256_cvtepi32_pd(k));
  const __m128i low = _mm_cmpeq_epi32(k, _mm_set1_epi32(-1)), high = _mm_cmpeq_epi32(k, _mm_set1_epi32(size - 1));
  k = _mm_blendv_epi8(k, _mm_setzero_si128(), low);
  k = _mm_blendv_epi8(k, _mm_set1_epi32(size - 2), high);
  const __m256d low4 = _mm256_castsi256_pd(_mm256_insertf128_si256(
                    _mm256_castsi128_si256(_mm_unpacklo_epi32(low, low)), _mm_unpackhi_epi32(low, low), 1)),
                high4 = _mm256_castsi256_pd(_mm256_insertf128_si256(
                    _mm256_castsi128_si256(_mm_unpacklo_epi32(high, high)), _mm_unpackhi_epi32(high, high), 1));
  tv = _mm256_blendv_pd(tv, _mm256_setzero_pd(), low4);
  tv = _mm256_blendv_pd(tv, _mm256_set1_pd(1), high4);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(i), k);
  _mm256_storeu_pd(t, tv);
  return mask;
}

template <class Coord>
QM_AVX void Row(const BilinearSource& s, float* colours, const Coord* px, const Coord* py, int n) {
  const __m128 opaque = _mm_set_ps(255.0f, 0, 0, 0);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    int ix[4], iy[4];
    double tx[4], ty[4];
    const int in = Axis4(Load4(py + i), s.h, iy, ty);
    const int inside = in ? in & Axis4(Load4(px + i), s.w, ix, tx) : 0;
    for (int j = 0; j < 4; ++j) {
      float* c = colours + 4 * (i + j);
      if (inside >> j & 1)
        Blend(s, c, ix[j], iy[j], tx[j], ty[j], opaque);
      else
        _mm_storeu_ps(c, _mm_setzero_ps());
    }
  }
  for (; i < n; ++i) {
    float* c = colours + 4 * i;
    int ix, iy;
    double tx, ty;
    if (BilinearAxis(py[i], s.h, &iy, &ty) && BilinearAxis(px[i], s.w, &ix, &tx))
      Blend(s, c, ix, iy, tx, ty, opaque);
    else
      _mm_storeu_ps(c, _mm_setzero_ps());
  }
}

}  // namespace

QM_AVX void BilinearRowAVX(const BilinearSource& s, float* colours, const double* px, const double* py, int n) {
  Row(s, colours, px, py, n);
}
QM_AVX void BilinearRowAVX(const BilinearSource& s, float* colours, const float* px, const float* py, int n) {
  Row(s, colours, px, py, n);
}
