// The stages of one block of bilinear samples, each in an eight-wide form
// and a plain twin with the same results bit for bit, so tests can force
// every path.
#pragma once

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
