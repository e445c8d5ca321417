// The sample positions of one block of a rectified row, in an eight-wide
// form and a plain twin with the same bits, so tests can force either.
#pragma once

#include "planar/zsampler.h"

namespace zwarp_pvt {

// The corner blend of a warp in single precision: tl + dS s + (dT + dST s) t
// per coordinate (u, v, w), the column scale su and the frame scale and
// offset of x and y.
struct Blend3 {
  float u, v, w;
};
struct Positions {
  Blend3 tl, dS, dT, dST;
  float su;
  float sx, sy, ox, oy;
  int is3D;
};

// The positions of the block of n columns starting at column c0 on the row
// at t into pts->x and pts->y. The plain form writes all 64 (fixed trip
// counts let it vectorise), the eight-wide one whole groups of eight up to n.
void PositionsPlain(const Positions& p, int c0, int n, float t, ZPointBlock* pts);
void PositionsAvx(const Positions& p, int c0, int n, float t, ZPointBlock* pts);

// A whole rectified row in one pass for the plain view (pixstep 4) of a
// 1- or 2-channel image: the positions of columns x0 .. x1 at t in blocks
// of 64 from x0, sampled bilinearly, with the same bits PositionsAvx then
// the sampler's stages give (each corner pair read at once where it lies
// side by side). Writes the columns x0 .. x1 of the two runs from element
// `offset` of dst->data and nothing else. AVX2 only: FusedRowFits says
// when it applies.
bool FusedRowFits(const ZSampler* s);
void FusedRowAvx2(const Positions& p, const ZSampler* s, int x0, int x1, float t, ZImage* dst, int64_t offset);

// Tests force the plain form with this.
extern bool UsePlain;

}  // namespace zwarp_pvt
