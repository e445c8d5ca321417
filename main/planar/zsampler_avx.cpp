// The eight-wide stages of the bilinear samplers; the plain twins in
// zsampler.cpp give the same bits.
#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "planar/zsampler_pvt.h"

#define QM_AVX __attribute__((target("avx")))

namespace zsampler_pvt {

QM_AVX void PrepareAvx(const ZSampler* s, const ZPointBlock* pts, Block* blk) {
  const int n = pts->n, m = (n + 15) & ~15;
  alignas(32) float xs[64], ys[64];
  std::memcpy(xs, pts->x, n * sizeof(float));
  std::memcpy(ys, pts->y, n * sizeof(float));
  for (int i = n; i < m; ++i) xs[i] = pts->x[n - 1], ys[i] = pts->y[n - 1];
  const __m256 xmin = _mm256_set1_ps(s->xmin), xmax = _mm256_set1_ps(s->xmax);
  const __m256 ymin = _mm256_set1_ps(s->ymin), ymax = _mm256_set1_ps(s->ymax);
  const __m256 one = _mm256_set1_ps(1.0f), inf = _mm256_set1_ps(INFINITY);
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  const __m256i pix = _mm256_set1_epi32(s->pixstep), row = _mm256_set1_epi32(s->rowstep);
  for (int i = 0; i < m; i += 8) {
    __m256 x = _mm256_load_ps(xs + i), y = _mm256_load_ps(ys + i);
    const __m256 fin = _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(x, absMask), inf, _CMP_LT_OQ),
                                     _mm256_cmp_ps(_mm256_and_ps(y, absMask), inf, _CMP_LT_OQ));
    x = _mm256_and_ps(x, fin);
    y = _mm256_and_ps(y, fin);
    const __m256 tx = _mm256_round_ps(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256 ty = _mm256_round_ps(y, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    _mm256_store_ps(blk->fx + i, _mm256_sub_ps(x, tx));
    _mm256_store_ps(blk->fy + i, _mm256_sub_ps(y, ty));
    const __m256 x0 = _mm256_min_ps(xmax, _mm256_max_ps(xmin, tx));
    const __m256 x1 = _mm256_min_ps(xmax, _mm256_max_ps(xmin, _mm256_add_ps(tx, one)));
    const __m256 y0 = _mm256_min_ps(ymax, _mm256_max_ps(ymin, ty));
    const __m256 y1 = _mm256_min_ps(ymax, _mm256_max_ps(ymin, _mm256_add_ps(ty, one)));
    _mm256_store_ps(blk->cx0 + i, x0);
    _mm256_store_ps(blk->cy0 + i, y0);
    const __m256i stepX = _mm256_castps_si256(_mm256_cmp_ps(x1, x0, _CMP_NEQ_UQ));
    const __m256i stepY = _mm256_castps_si256(_mm256_cmp_ps(y1, y0, _CMP_NEQ_UQ));
    _mm256_store_si256(reinterpret_cast<__m256i*>(blk->dx + i),
                       _mm256_castps_si256(_mm256_and_ps(_mm256_castsi256_ps(stepX), _mm256_castsi256_ps(pix))));
    _mm256_store_si256(reinterpret_cast<__m256i*>(blk->dy + i),
                       _mm256_castps_si256(_mm256_and_ps(_mm256_castsi256_ps(stepY), _mm256_castsi256_ps(row))));
    const __m256 inx = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(xmin, tx, _CMP_LE_OQ), _mm256_cmp_ps(tx, xmax, _CMP_LE_OQ)), one);
    const __m256 iny = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(ymin, ty, _CMP_LE_OQ), _mm256_cmp_ps(ty, ymax, _CMP_LE_OQ)), one);
    const __m256 finite = _mm256_and_ps(fin, one);
    _mm256_store_ps(blk->finite + i, finite);
    _mm256_store_ps(blk->inside + i, _mm256_mul_ps(_mm256_mul_ps(inx, iny), finite));
  }
}

QM_AVX void BlendAvx(const Block* blk, int n, bool weighted, float* out) {
  const float* factor = weighted ? blk->inside : blk->finite;
  for (int i = 0; i < n; i += 8) {
    const __m256 fx = _mm256_load_ps(blk->fx + i), fy = _mm256_load_ps(blk->fy + i);
    const __m256 a = _mm256_load_ps(blk->a + i), b = _mm256_load_ps(blk->b + i);
    const __m256 c = _mm256_load_ps(blk->c + i), d = _mm256_load_ps(blk->d + i);
    const __m256 top = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), fx));
    const __m256 bottom = _mm256_add_ps(c, _mm256_mul_ps(_mm256_sub_ps(d, c), fx));
    const __m256 v = _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), fy));
    _mm256_store_ps(out + i, _mm256_mul_ps(v, _mm256_load_ps(factor + i)));
  }
}

QM_AVX void BlendPackedAvx(const ZSampler* s, const Block* blk, int n, ZImage* dst, int64_t offset) {
  const bool ownWeight = s->nchin == 2 || s->nchin == 4;
  const int runs = s->nchin >= 3 ? 4 : 2;
  // Lane c is channel c; the source weight alone takes the in-bounds factor.
  const __m128 weightLane = _mm_castsi128_ps(_mm_setr_epi32(ownWeight ? -1 : 0, 0, 0, 0));
  const uintptr_t base = reinterpret_cast<uintptr_t>(s->base);
  auto at = [&](int32_t bytes) { return _mm_load_ps(reinterpret_cast<const float*>(base + (uintptr_t)(intptr_t)bytes)); };
  alignas(32) float vals[4][64];
  for (int i = 0; i < n; ++i) {
    const int32_t o = blk->off[i];
    const __m128 a = at(o), b = at(o + blk->dx[i]), c = at(o + blk->dy[i]), d = at(o + blk->dx[i] + blk->dy[i]);
    const __m128 fx = _mm_set1_ps(blk->fx[i]), fy = _mm_set1_ps(blk->fy[i]);
    const __m128 top = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), fx));
    const __m128 bottom = _mm_add_ps(c, _mm_mul_ps(_mm_sub_ps(d, c), fx));
    const __m128 factor = _mm_blendv_ps(_mm_set1_ps(blk->finite[i]), _mm_set1_ps(blk->inside[i]), weightLane);
    alignas(16) float v[4];
    _mm_store_ps(v, _mm_mul_ps(_mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), fy)), factor));
    for (int ch = 0; ch < 4; ++ch) vals[ch][i] = v[ch];
  }
  float* out = dst->data + offset;
  int run = 0;
  if (!ownWeight) std::memcpy(out, blk->inside, n * sizeof(float)), ++run;
  for (int ch = 0; run < runs; ++ch, ++run) std::memcpy(out + (int64_t)run * dst->cstride, vals[ch], n * sizeof(float));
}

}  // namespace zsampler_pvt
