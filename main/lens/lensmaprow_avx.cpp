// The AVX form of the Lin maps' row values. Only this file is compiled for
// the instructions (a target attribute); four pixels go in four double
// lanes through the plain loop's operations in its order.
#include <immintrin.h>

#include "lens/lensmaprow.h"

#define QM_AVX __attribute__((target("avx")))

QM_AVX int StoreLinRowAvx(const LinMapRow& row, int n, float* rgb, uint8_t* alpha) {
  const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5);
  const __m256d w = _mm256_set1_pd(row.w), h = _mm256_set1_pd(row.h);
  const __m256d abs = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  const __m256d over = _mm256_castsi256_pd(_mm256_set1_epi64x(row.overrangeOK ? -1 : 0));
  const __m128 oneF = _mm_set1_ps(1.0f);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d u = _mm256_loadu_pd(row.u + i), v = _mm256_loadu_pd(row.v + i);
    const uint8_t* f = row.in + i;
    const __m256d in = _mm256_castsi256_pd(_mm256_set_epi64x(-int64_t(f[3] != 0), -int64_t(f[2] != 0),
                                                             -int64_t(f[1] != 0), -int64_t(f[0] != 0)));
    const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(_mm256_and_pd(u, abs), one, _CMP_LE_OQ),
                                         _mm256_cmp_pd(_mm256_and_pd(v, abs), one, _CMP_LE_OQ));
    const __m256d ok = _mm256_and_pd(in, _mm256_or_pd(over, inside));
    // ((t + 1) 0.5 size - 0.5 + 0.5) / size, as the pixel form rounds it.
    const __m256d r = _mm256_div_pd(
        _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(u, one), half), w), half), half), w);
    const __m256d g = _mm256_sub_pd(
        one,
        _mm256_div_pd(
            _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(v, one), half), h), half), half),
            h));
    // The lanes' 64-bit masks narrowed to 32 bits.
    const __m128 okMask = _mm_shuffle_ps(_mm_castpd_ps(_mm256_castpd256_pd128(ok)),
                                         _mm_castpd_ps(_mm256_extractf128_pd(ok, 1)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 rf = _mm_blendv_ps(oneF, _mm256_cvtpd_ps(r), okMask);
    const __m128 gf = _mm_blendv_ps(oneF, _mm256_cvtpd_ps(g), okMask);
    const __m128 bf = _mm_andnot_ps(okMask, oneF);
    alignas(16) float rs[4], gs[4], bs[4];
    _mm_store_ps(rs, rf), _mm_store_ps(gs, gf), _mm_store_ps(bs, bf);
    float* px = rgb + 3 * static_cast<size_t>(i);
    for (int j = 0; j < 4; ++j) px[3 * j] = rs[j], px[3 * j + 1] = gs[j], px[3 * j + 2] = bs[j];
    const int bits = _mm256_movemask_pd(ok);
    for (int j = 0; j < 4; ++j) alpha[i + j] = (bits >> j) & 1 ? 255 : 0;
  }
  return i;
}
