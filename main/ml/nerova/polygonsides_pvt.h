// The lane operations that the plain and the wide forms of the polygon
// distances share, so that both do the same float and double operations in
// the same order, and the wide forms, compiled in a file of their own.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "ml/nerova/polygonsides.h"

// The eight-lane helpers below are inlined into their callers and never
// cross a call boundary, so the wide-vector calling convention is moot.
#pragma GCC diagnostic ignored "-Wpsabi"

// Each file that includes this one gets its own copies of the helpers,
// compiled for that file's instructions: the wide file defines
// QM_SIDE_LANES as its target before including this header (a wide vector
// may not cross from code for the wide instructions into code without).
#ifndef QM_SIDE_LANES
#define QM_SIDE_LANES
#endif

namespace ML::Raster::SideLaneOps {

namespace {

using LaneMask = int32_t __attribute__((vector_size(16)));
using WideLanes = double __attribute__((vector_size(32)));
using HalfLanes = double __attribute__((vector_size(16)));
// Two points side by side, the block's four sides under each.
using PairLanes = float __attribute__((vector_size(32)));
using PairMask = int32_t __attribute__((vector_size(32)));

constexpr float kInfinity = std::numeric_limits<float>::infinity();

[[gnu::always_inline]] QM_SIDE_LANES inline SideLanes splat(float v) {
  return SideLanes{v, v, v, v};
}
[[gnu::always_inline]] QM_SIDE_LANES inline PairLanes twice(SideLanes v) {
  return __builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3);
}

// Lane by lane (four or eight), with the side's values under each point.
// The offset from each point to the nearest point of its side, squared
// later, so that the nearest side costs one square root. The projection of
// the point onto p -> q decides: inside the side, past q, or before p (also
// a side of length 0, whose projection is not a number).
template <class Lanes>
[[gnu::always_inline]] QM_SIDE_LANES inline void nearestOffsets(Lanes px, Lanes py, Lanes qx,
                                                                Lanes qy, Lanes lx, Lanes ly,
                                                                Lanes length2, Lanes x, Lanes y,
                                                                Lanes* ex, Lanes* ey) {
  const Lanes dx = x - px, dy = y - py;
  const Lanes u = (dx * lx + dy * ly) / length2;
  const auto within = (u > 0) & (u < 1), past = u >= 1;
  *ex = within ? x - (px + u * lx) : past ? x - qx : dx;
  *ey = within ? y - (py + u * ly) : past ? y - qy : dy;
}

// -1 where the side crosses the horizontal line through the point at or
// left of it; an end on the line counts as lying above it.
template <class Lanes>
[[gnu::always_inline]] QM_SIDE_LANES inline auto crossesLeft(Lanes px, Lanes py, Lanes qx, Lanes qy,
                                                             Lanes x, Lanes y) {
  const Lanes e = py - y, g = qy - y, a = px - x, b = qx - x;
  const auto straddles = (e != 0) & (g != 0) & ((e < 0) ^ (g < 0));
  const auto across = straddles & (a - (b - a) * e / (g - e) <= 0);
  const auto endAbove = (e > 0) & (g == 0) & (b < 0);
  const auto startOn = (e == 0) & (g > 0) & (a < 0);
  return across | endAbove | startOn;
}

[[gnu::always_inline]] QM_SIDE_LANES inline double smallest(WideLanes d2) {
  return std::min(std::min(d2[0], d2[1]), std::min(d2[2], d2[3]));
}

// The smallest squared distance from the point to the block's sides.
[[gnu::always_inline]] QM_SIDE_LANES inline double smallestDistanceSquared(const SideBlock& s,
                                                                           SideLanes x,
                                                                           SideLanes y) {
  SideLanes ex, ey;
  nearestOffsets(s.px, s.py, s.qx, s.qy, s.lx, s.ly, s.length2, x, y, &ex, &ey);
  const WideLanes wx = __builtin_convertvector(ex, WideLanes);
  const WideLanes wy = __builtin_convertvector(ey, WideLanes);
  return smallest(wx * wx + wy * wy);
}

// Whether an odd number of the sides under each point cross left of it:
// only the parity of the crossings counts, so the blocks' masks are
// combined lane by lane and the lanes folded once at the end.
[[gnu::always_inline]] QM_SIDE_LANES inline int32_t oddLanes(LaneMask m) {
  m ^= __builtin_shufflevector(m, m, 1, 0, 3, 2);
  m ^= __builtin_shufflevector(m, m, 2, 3, 0, 1);
  return m[0] & 1;
}

// The same for two points at once, into a and b.
[[gnu::always_inline]] QM_SIDE_LANES inline void pairDistanceSquared(const SideBlock& s,
                                                                     PairLanes x, PairLanes y,
                                                                     double* a, double* b) {
  PairLanes ex, ey;
  nearestOffsets(twice(s.px), twice(s.py), twice(s.qx), twice(s.qy), twice(s.lx), twice(s.ly),
                 twice(s.length2), x, y, &ex, &ey);
  const WideLanes ax =
      __builtin_convertvector(__builtin_shufflevector(ex, ex, 0, 1, 2, 3), WideLanes);
  const WideLanes ay =
      __builtin_convertvector(__builtin_shufflevector(ey, ey, 0, 1, 2, 3), WideLanes);
  const WideLanes bx =
      __builtin_convertvector(__builtin_shufflevector(ex, ex, 4, 5, 6, 7), WideLanes);
  const WideLanes by =
      __builtin_convertvector(__builtin_shufflevector(ey, ey, 4, 5, 6, 7), WideLanes);
  *a = smallest(ax * ax + ay * ay), *b = smallest(bx * bx + by * by);
}

[[gnu::always_inline]] QM_SIDE_LANES inline PairMask pairCrossed(const SideBlock& s, PairLanes x,
                                                                 PairLanes y) {
  return crossesLeft(twice(s.px), twice(s.py), twice(s.qx), twice(s.qy), x, y);
}

[[gnu::always_inline]] QM_SIDE_LANES inline void oddPairLanes(PairMask m, int32_t* a, int32_t* b) {
  m ^= __builtin_shufflevector(m, m, 1, 0, 3, 2, 5, 4, 7, 6);
  m ^= __builtin_shufflevector(m, m, 2, 3, 0, 1, 6, 7, 4, 5);
  *a = m[0] & 1, *b = m[4] & 1;
}

// The distance, negative inside: an odd crossing count in the box.
[[gnu::always_inline]] QM_SIDE_LANES inline float signedFrom(const polygonRecord& polygon, float d,
                                                             int32_t odd, float x, float y) {
  const bool inBox = polygon.minX < x && x < polygon.maxX && polygon.minY < y && y < polygon.maxY;
  return odd && inBox && d != 0 ? -d : d;
}

}  // namespace

// signedDistance at the eight points x[0 .. 7], y[0 .. 7], one to a lane,
// and at the two points x[0 .. 1], y[0 .. 1]; only where the processor has
// wide instructions (polygonsides_avx2.cpp).
void eightPoints(const SideBlock* blocks, const polygonRecord& polygon, const float* x,
                 const float* y, float* out);
void widePair(const SideBlock* blocks, const polygonRecord& polygon, const float* x, const float* y,
              float* out);

}  // namespace ML::Raster::SideLaneOps
