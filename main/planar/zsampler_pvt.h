// The stages of one block of bilinear samples, each in an eight-wide form
// and a plain twin with the same results bit for bit, so tests can force
// every path.
#pragma once

#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "planar/zsampler.h"

namespace zsampler_pvt {

// Per-point scratch of one block, padded to whole groups of 16.
struct Block {
  alignas(32) float fx[64];
  alignas(32) float fy[64];
  alignas(32) float inside[64];  // inx * iny; 0 for a position that is not finite
  alignas(32) float finite[64];  // 1, or 0 for a position that is not finite
  alignas(32) float cx0[64];     // clamped columns and rows, as floats
  alignas(32) float cy0[64];
  alignas(32) int32_t dx[64];    // bytes from column x0 to x1: 0 or pixstep
  alignas(32) int32_t dy[64];    // bytes from row y0 to y1: 0 or rowstep
  alignas(32) int32_t off[64];   // bytes from base to pixel (x0, y0)
  // Gathered corners of one channel.
  alignas(32) float a[64], b[64], c[64], d[64];
};

// Fractions, clamped corners and in-bounds weights of the first n points
// (the rest of the block's groups of 16 are computed from copies of the
// last point).
void PreparePlain(const ZSampler* s, const ZPointBlock* pts, Block* blk);
void PrepareAvx(const ZSampler* s, const ZPointBlock* pts, Block* blk);
// One group of eight points as PrepareAvx forms them: fractions, clamped
// corners, whether each next column and row differs (all bits set), the
// byte steps to them and the weight factors. Shared with the warp's
// one-pass row.
struct Group8 {
  __m256 fx, fy, cx0, cy0, stepX, finite, inside;
  __m256i dx, dy;
};
__attribute__((target("avx"))) inline Group8 PrepareGroup(const ZSampler* s, __m256 x, __m256 y) {
  const __m256 xmin = _mm256_set1_ps(s->xmin), xmax = _mm256_set1_ps(s->xmax);
  const __m256 ymin = _mm256_set1_ps(s->ymin), ymax = _mm256_set1_ps(s->ymax);
  const __m256 one = _mm256_set1_ps(1.0f), inf = _mm256_set1_ps(INFINITY);
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  const __m256 fin = _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(x, absMask), inf, _CMP_LT_OQ),
                                   _mm256_cmp_ps(_mm256_and_ps(y, absMask), inf, _CMP_LT_OQ));
  x = _mm256_and_ps(x, fin);
  y = _mm256_and_ps(y, fin);
  const __m256 tx = _mm256_round_ps(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256 ty = _mm256_round_ps(y, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  Group8 g;
  g.fx = _mm256_sub_ps(x, tx);
  g.fy = _mm256_sub_ps(y, ty);
  g.cx0 = _mm256_min_ps(xmax, _mm256_max_ps(xmin, tx));
  const __m256 x1 = _mm256_min_ps(xmax, _mm256_max_ps(xmin, _mm256_add_ps(tx, one)));
  g.cy0 = _mm256_min_ps(ymax, _mm256_max_ps(ymin, ty));
  const __m256 y1 = _mm256_min_ps(ymax, _mm256_max_ps(ymin, _mm256_add_ps(ty, one)));
  g.stepX = _mm256_cmp_ps(x1, g.cx0, _CMP_NEQ_UQ);
  const __m256 stepY = _mm256_cmp_ps(y1, g.cy0, _CMP_NEQ_UQ);
  g.dx = _mm256_castps_si256(_mm256_and_ps(g.stepX, _mm256_castsi256_ps(_mm256_set1_epi32(s->pixstep))));
  g.dy = _mm256_castps_si256(_mm256_and_ps(stepY, _mm256_castsi256_ps(_mm256_set1_epi32(s->rowstep))));
  const __m256 inx = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(xmin, tx, _CMP_LE_OQ), _mm256_cmp_ps(tx, xmax, _CMP_LE_OQ)), one);
  const __m256 iny = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(ymin, ty, _CMP_LE_OQ), _mm256_cmp_ps(ty, ymax, _CMP_LE_OQ)), one);
  g.finite = _mm256_and_ps(fin, one);
  g.inside = _mm256_mul_ps(_mm256_mul_ps(inx, iny), g.finite);
  return g;
}

// blk->off from cx0, cy0, dx and dy: 32-bit multiplies four at a time, or
// MixRows (AVX2 only).
void OffsetsPlain(const ZSampler* s, int n, Block* blk);
void OffsetsMixRows(const ZSampler* s, int n, Block* blk);
// out[i] = v of the gathered corners, times the weight factors when
// `weighted` (v * inx) * iny, else times finite, over n points.
void BlendPlain(const Block* blk, int n, bool weighted, float* out);
void BlendAvx(const Block* blk, int n, bool weighted, float* out);

// Every channel run of a packed view's points (pixstep 16, cstride 1) from
// four 4-channel corner loads per point, as BlendPlain over Gather gives;
// `pairs` (AVX2 only) takes two points to a register.
void BlendPackedAvx(const ZSampler* s, const Block* blk, int n, ZImage* dst, int64_t offset, bool pairs);

// Which forms run; tests set them to force a path. Defaults: the eight-wide
// forms, MixRows when the processor has AVX2.
struct Paths {
  bool avx;
  bool mixRows;
};
Paths DefaultPaths();
void SampleWith(const Paths& paths, const ZSampler* s, const ZPointBlock* pts, ZImage* dst, int64_t offset);

}  // namespace zsampler_pvt
