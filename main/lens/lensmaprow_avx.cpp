// The AVX form of the Lin maps' row values. Only this file is compiled for
// the instructions (a target attribute); four pixels go in four double
// lanes through the plain loop's operations in its order.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "lens/lensmaprow.h"

#define QM_AVX __attribute__((target("avx")))

QM_AVX int StoreLinRowAvx(const LinMapRow& row, int n, float* rgb, uint8_t* alpha) {
  const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5);
  const __m256d w = _mm256_set1_pd(row.w), h = _mm256_set1_pd(row.h);
  const __m256d iw = _mm256_set1_pd(1.0 / row.w), ih = _mm256_set1_pd(1.0 / row.h);
  const __m256d abs = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  const __m256d over = _mm256_castsi256_pd(_mm256_set1_epi64x(row.overrangeOK ? -1 : 0));
  const __m128 oneF = _mm_set1_ps(1.0f);
  // Streamed stores need 16-byte pixel groups and 4-byte alpha groups.
  const int stream = row.stream && (reinterpret_cast<uintptr_t>(rgb) & 15) == 0 &&
                     (reinterpret_cast<uintptr_t>(alpha) & 3) == 0;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d u = _mm256_loadu_pd(row.u + i), v = _mm256_loadu_pd(row.v + i);
    int flags;
    std::memcpy(&flags, row.in + i, 4);
    const __m128i in =
        _mm_cmpgt_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(flags)), _mm_setzero_si128());
    const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(_mm256_and_pd(u, abs), one, _CMP_LE_OQ),
                                         _mm256_cmp_pd(_mm256_and_pd(v, abs), one, _CMP_LE_OQ));
    const __m256d shown = _mm256_or_pd(over, inside);
    // ((t + 1) 0.5 size - 0.5 + 0.5) times the reciprocal size, as the plain loop.
    const __m256d r = _mm256_mul_pd(
        _mm256_add_pd(
            _mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(u, one), half), w), half),
            half),
        iw);
    const __m256d g = _mm256_sub_pd(
        one,
        _mm256_mul_pd(
            _mm256_add_pd(
                _mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(v, one), half), h), half),
                half),
            ih));
    // The lanes' 64-bit masks narrowed to 32 bits.
    const __m128 okMask = _mm_and_ps(
        _mm_castsi128_ps(in),
        _mm_shuffle_ps(_mm_castpd_ps(_mm256_castpd256_pd128(shown)),
                       _mm_castpd_ps(_mm256_extractf128_pd(shown, 1)), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128 rf = _mm_blendv_ps(oneF, _mm256_cvtpd_ps(r), okMask);
    const __m128 gf = _mm_blendv_ps(oneF, _mm256_cvtpd_ps(g), okMask);
    const __m128 bf = _mm_andnot_ps(okMask, oneF);
    // Four pixels' R, G, B interleaved into three vectors.
    const __m128 rgLo = _mm_unpacklo_ps(rf, gf), rgHi = _mm_unpackhi_ps(rf, gf);
    const __m128 b0r1 = _mm_shuffle_ps(bf, rgLo, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128 g1b1 = _mm_shuffle_ps(rgLo, bf, _MM_SHUFFLE(1, 1, 3, 3));
    const __m128 b2r3 = _mm_shuffle_ps(bf, rgHi, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 g3b3 = _mm_shuffle_ps(rgHi, bf, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 v0 = _mm_shuffle_ps(rgLo, b0r1, _MM_SHUFFLE(2, 0, 1, 0));
    const __m128 v1 = _mm_shuffle_ps(g1b1, rgHi, _MM_SHUFFLE(1, 0, 2, 0));
    const __m128 v2 = _mm_shuffle_ps(b2r3, g3b3, _MM_SHUFFLE(2, 0, 2, 0));
    // 255 or 0 per pixel from the 32-bit masks.
    const __m128i okBytes = _mm_packs_epi16(
        _mm_packs_epi32(_mm_castps_si128(okMask), _mm_setzero_si128()), _mm_setzero_si128());
    float* px = rgb + 3 * static_cast<size_t>(i);
    if (stream) {
      _mm_stream_ps(px, v0), _mm_stream_ps(px + 4, v1), _mm_stream_ps(px + 8, v2);
      _mm_stream_si32(reinterpret_cast<int*>(alpha + i), _mm_cvtsi128_si32(okBytes));
    } else {
      _mm_storeu_ps(px, v0), _mm_storeu_ps(px + 4, v1), _mm_storeu_ps(px + 8, v2);
      const int a = _mm_cvtsi128_si32(okBytes);
      std::memcpy(alpha + i, &a, 4);
    }
  }
  // Streamed stores are seen by other threads only after a fence.
  if (stream) _mm_sfence();
  return i;
}
