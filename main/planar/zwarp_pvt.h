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

// Tests force the plain form with this.
extern bool UsePlain;

}  // namespace zwarp_pvt
