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

template <class Coord>
QM_AVX void Row(const BilinearSource& s, float* colours, const Coord* px, const Coord* py, int n) {
  // Locals, so the stores to colours need not reload them.
  const size_t w = s.w;
  const int width = s.w, height = s.h;
  const float* rgb = s.rgb;
  const uint8_t* alpha = s.alpha;
  const __m128 opaque = _mm_set_ps(255.0f, 0, 0, 0);
  for (int i = 0; i < n; ++i) {
    float* c = colours + 4 * i;
    int ix, iy;
    double tx, ty;
    if (!BilinearAxis(py[i], height, &iy, &ty) || !BilinearAxis(px[i], width, &ix, &tx)) {
      _mm_storeu_ps(c, _mm_setzero_ps());
      continue;
    }
    const size_t at = static_cast<size_t>(iy) * w + ix;
    const float* top = rgb + 3 * at;
    const float* bottom = top + 3 * w;
    PrefetchRowBelow(bottom, w);
    const double w00 = (1 - tx) * (1 - ty), w10 = tx * (1 - ty), w01 = (1 - tx) * ty, w11 = tx * ty;
    __m256d sum = _mm256_mul_pd(_mm256_set1_pd(w00), Pixel(top));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(w10), Pixel(top + 3)));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(w01), Pixel(bottom)));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(w11), Pixel(bottom + 3)));
    // Lane 3 summed zeros; it takes the alpha.
    const __m128 rgba = _mm_blend_ps(_mm256_cvtpd_ps(sum), opaque, 8);
    _mm_storeu_ps(c, rgba);
    if (alpha) c[3] = BilinearAlpha(alpha + at, w, tx, ty);
  }
}

}  // namespace

QM_AVX void BilinearRowAVX(const BilinearSource& s, float* colours, const double* px, const double* py, int n) {
  Row(s, colours, px, py, n);
}
QM_AVX void BilinearRowAVX(const BilinearSource& s, float* colours, const float* px, const float* py, int n) {
  Row(s, colours, px, py, n);
}
