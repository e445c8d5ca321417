#include "ml/nerova/polygonsides.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <immintrin.h>

// The eight-lane helpers below are inlined into their callers and never
// cross a call boundary, so the wide-vector calling convention is moot.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ML::Raster {

namespace {

using LaneMask = int32_t __attribute__((vector_size(16)));
using WideLanes = double __attribute__((vector_size(32)));
using HalfLanes = double __attribute__((vector_size(16)));
// Two points side by side, the block's four sides under each.
using PairLanes = float __attribute__((vector_size(32)));
using PairMask = int32_t __attribute__((vector_size(32)));

constexpr float kInfinity = std::numeric_limits<float>::infinity();

[[gnu::always_inline]] inline SideLanes splat(float v) { return SideLanes{v, v, v, v}; }
[[gnu::always_inline]] inline PairLanes twice(SideLanes v) {
  return __builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3);
}

// Lane by lane (four or eight), with the side's values under each point.
// The offset from each point to the nearest point of its side, squared
// later, so that the nearest side costs one square root. The projection of
// the point onto p -> q decides: inside the side, past q, or before p (also
// a side of length 0, whose projection is not a number).
template <class Lanes>
[[gnu::always_inline]] inline void nearestOffsets(Lanes px, Lanes py, Lanes qx, Lanes qy,
                                                  Lanes lx, Lanes ly, Lanes length2, Lanes x,
                                                  Lanes y, Lanes* ex, Lanes* ey) {
  const Lanes dx = x - px, dy = y - py;
  const Lanes u = (dx * lx + dy * ly) / length2;
  const auto within = (u > 0) & (u < 1), past = u >= 1;
  *ex = within ? x - (px + u * lx) : past ? x - qx : dx;
  *ey = within ? y - (py + u * ly) : past ? y - qy : dy;
}

// -1 where the side crosses the horizontal line through the point at or
// left of it; an end on the line counts as lying above it.
template <class Lanes>
[[gnu::always_inline]] inline auto crossesLeft(Lanes px, Lanes py, Lanes qx, Lanes qy, Lanes x,
                                               Lanes y) {
  const Lanes e = py - y, g = qy - y, a = px - x, b = qx - x;
  const auto straddles = (e != 0) & (g != 0) & ((e < 0) ^ (g < 0));
  const auto across = straddles & (a - (b - a) * e / (g - e) <= 0);
  const auto endAbove = (e > 0) & (g == 0) & (b < 0);
  const auto startOn = (e == 0) & (g > 0) & (a < 0);
  return across | endAbove | startOn;
}

[[gnu::always_inline]] inline double smallest(WideLanes d2) {
  return std::min(std::min(d2[0], d2[1]), std::min(d2[2], d2[3]));
}

// The smallest squared distance from the point to the block's sides.
[[gnu::always_inline]] inline double smallestDistanceSquared(const SideBlock& s, SideLanes x,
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
[[gnu::always_inline]] inline int32_t oddLanes(LaneMask m) {
  m ^= __builtin_shufflevector(m, m, 1, 0, 3, 2);
  m ^= __builtin_shufflevector(m, m, 2, 3, 0, 1);
  return m[0] & 1;
}

// The same for two points at once, into a and b.
[[gnu::always_inline]] inline void pairDistanceSquared(const SideBlock& s, PairLanes x,
                                                       PairLanes y, double* a, double* b) {
  PairLanes ex, ey;
  nearestOffsets(twice(s.px), twice(s.py), twice(s.qx), twice(s.qy), twice(s.lx), twice(s.ly),
                 twice(s.length2), x, y, &ex, &ey);
  const WideLanes ax = __builtin_convertvector(__builtin_shufflevector(ex, ex, 0, 1, 2, 3), WideLanes);
  const WideLanes ay = __builtin_convertvector(__builtin_shufflevector(ey, ey, 0, 1, 2, 3), WideLanes);
  const WideLanes bx = __builtin_convertvector(__builtin_shufflevector(ex, ex, 4, 5, 6, 7), WideLanes);
  const WideLanes by = __builtin_convertvector(__builtin_shufflevector(ey, ey, 4, 5, 6, 7), WideLanes);
  *a = smallest(ax * ax + ay * ay), *b = smallest(bx * bx + by * by);
}

[[gnu::always_inline]] inline PairMask pairCrossed(const SideBlock& s, PairLanes x, PairLanes y) {
  return crossesLeft(twice(s.px), twice(s.py), twice(s.qx), twice(s.qy), x, y);
}

[[gnu::always_inline]] inline void oddPairLanes(PairMask m, int32_t* a, int32_t* b) {
  m ^= __builtin_shufflevector(m, m, 1, 0, 3, 2, 5, 4, 7, 6);
  m ^= __builtin_shufflevector(m, m, 2, 3, 0, 1, 6, 7, 4, 5);
  *a = m[0] & 1, *b = m[4] & 1;
}

// The distance, negative inside: an odd crossing count in the box.
[[gnu::always_inline]] inline float signedFrom(const polygonRecord& polygon, float d, int32_t odd,
                                               float x, float y) {
  const bool inBox = polygon.minX < x && x < polygon.maxX && polygon.minY < y && y < polygon.maxY;
  return odd && inBox && d != 0 ? -d : d;
}

}  // namespace

void appendSideBlocks(const std::vector<float>& coords, const polygonRecord& polygon,
                      std::vector<SideBlock>* out) {
  const int32_t n = polygon.count;
  auto at = [&](int32_t i) { return coords.begin() + polygon.start + 2 * std::ptrdiff_t(i); };
  for (int32_t first = 0; first < n; first += 4) {
    SideBlock b;
    for (int lane = 0; lane < 4; ++lane) {
      const int32_t side = first + lane;
      float px = kInfinity, py = kInfinity, qx = kInfinity, qy = kInfinity;
      if (side < n) {
        // Side 0 closes the outline; side k > 0 runs from vertex k - 1 to k.
        const auto p = at(side == 0 ? n - 1 : side - 1), q = at(side);
        px = p[0], py = p[1], qx = q[0], qy = q[1];
      }
      b.px[lane] = px, b.py[lane] = py, b.qx[lane] = qx, b.qy[lane] = qy;
      b.lx[lane] = qx - px, b.ly[lane] = qy - py;
      b.length2[lane] = b.lx[lane] * b.lx[lane] + b.ly[lane] * b.ly[lane];
    }
    out->push_back(b);
  }
}

namespace {

// The points one after another in four lanes each, written as one body so
// that the compiler interleaves their independent work.
template <int N>
[[gnu::always_inline]] inline void fourLaneDistances(const SideBlock* blocks,
                                                     const polygonRecord& polygon, const float* x,
                                                     const float* y, float* out) {
  const int32_t count = sideBlockCount(polygon);
  SideLanes xs[N], ys[N];
  double d2[N];
  LaneMask crossed[N];
  for (int k = 0; k < N; ++k) {
    const SideBlock& s = blocks[0];
    xs[k] = splat(x[k]), ys[k] = splat(y[k]);
    d2[k] = smallestDistanceSquared(s, xs[k], ys[k]);
    // The crossings are counted whether or not they count, so that they
    // are worked out beside the distance instead of after it.
    crossed[k] = crossesLeft(s.px, s.py, s.qx, s.qy, xs[k], ys[k]);
  }
  for (int32_t i = 1; i < count; ++i)
    for (int k = 0; k < N; ++k) {
      const SideBlock& s = blocks[i];
      d2[k] = std::min(d2[k], smallestDistanceSquared(s, xs[k], ys[k]));
      crossed[k] ^= crossesLeft(s.px, s.py, s.qx, s.qy, xs[k], ys[k]);
    }
  for (int k = 0; k < N; ++k)
    out[k] = signedFrom(polygon, float(std::sqrt(d2[k])), oddLanes(crossed[k]), x[k], y[k]);
}

}  // namespace

float signedDistance(const SideBlock* blocks, const polygonRecord& polygon, float x, float y) {
  float d;
  fourLaneDistances<1>(blocks, polygon, &x, &y, &d);
  return d;
}

namespace {

[[gnu::always_inline]] inline PairLanes allLanes(float v) {
  return PairLanes{v, v, v, v, v, v, v, v};
}

// signedDistance at eight points, one point to a lane, each side in turn
// spread over all lanes: no folding of lanes per point, and eight points
// share each pass over the sides. Sides past the last (at infinity) are
// left out: they are farther than every side and cross no line, so they
// change neither the distance nor the crossing count. Wide instructions
// round as the four-lane ones do (no fused multiply-add), and the square
// roots as std::sqrt rounds. Only where the processor has them: without,
// eight-lane code is far slower than four.
[[gnu::target("avx2")]] void eightPoints(const SideBlock* blocks, const polygonRecord& polygon,
                                         const float* x, const float* y, float* out) {
  PairLanes xs, ys;
  __builtin_memcpy(&xs, x, sizeof xs);
  __builtin_memcpy(&ys, y, sizeof ys);
  constexpr double kFar = std::numeric_limits<double>::infinity();
  // Points 0 to 3 and 4 to 7.
  WideLanes nearest[2] = {{kFar, kFar, kFar, kFar}, {kFar, kFar, kFar, kFar}};
  PairMask crossed{};
  for (int32_t side = 0; side < polygon.count; ++side) {
    const SideBlock& s = blocks[side / 4];
    const int lane = side % 4;
    const PairLanes px = allLanes(s.px[lane]), py = allLanes(s.py[lane]),
                    qx = allLanes(s.qx[lane]), qy = allLanes(s.qy[lane]);
    PairLanes ex, ey;
    nearestOffsets(px, py, qx, qy, allLanes(s.lx[lane]), allLanes(s.ly[lane]),
                   allLanes(s.length2[lane]), xs, ys, &ex, &ey);
    const WideLanes wx[2] = {
        __builtin_convertvector(__builtin_shufflevector(ex, ex, 0, 1, 2, 3), WideLanes),
        __builtin_convertvector(__builtin_shufflevector(ex, ex, 4, 5, 6, 7), WideLanes)};
    const WideLanes wy[2] = {
        __builtin_convertvector(__builtin_shufflevector(ey, ey, 0, 1, 2, 3), WideLanes),
        __builtin_convertvector(__builtin_shufflevector(ey, ey, 4, 5, 6, 7), WideLanes)};
    for (int h = 0; h < 2; ++h) {
      const WideLanes here = wx[h] * wx[h] + wy[h] * wy[h];
      // The squares are never NaN, so the order of taking the smallest
      // does not matter.
      nearest[h] = here < nearest[h] ? here : nearest[h];
    }
    crossed ^= crossesLeft(px, py, qx, qy, xs, ys);
  }
  const WideLanes lo = WideLanes(_mm256_sqrt_pd(__m256d(nearest[0])));
  const WideLanes hi = WideLanes(_mm256_sqrt_pd(__m256d(nearest[1])));
  const PairLanes d =
      __builtin_convertvector(__builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7), PairLanes);
  const PairMask inBox =
      (polygon.minX < xs) & (xs < polygon.maxX) & (polygon.minY < ys) & (ys < polygon.maxY);
  const PairLanes signedD = ((crossed & 1) != 0) & inBox & (d != 0) ? -d : d;
  __builtin_memcpy(out, &signedD, sizeof signedD);
}

// signedDistance at (x[0], y[0]) and (x[1], y[1]) in eight lanes: one pass
// of wide instructions, which round as the four-lane ones do (no fused
// multiply-add). Only where the processor has them: without, eight-lane
// code is far slower than four.
[[gnu::target("avx2")]] void widePair(const SideBlock* blocks, const polygonRecord& polygon,
                                      const float* x, const float* y, float* out) {
  const int32_t count = sideBlockCount(polygon);
  const PairLanes xs = {x[0], x[0], x[0], x[0], x[1], x[1], x[1], x[1]};
  const PairLanes ys = {y[0], y[0], y[0], y[0], y[1], y[1], y[1], y[1]};
  double d2[2];
  pairDistanceSquared(blocks[0], xs, ys, &d2[0], &d2[1]);
  PairMask crossed = pairCrossed(blocks[0], xs, ys);
  for (int32_t i = 1; i < count; ++i) {
    double a, b;
    pairDistanceSquared(blocks[i], xs, ys, &a, &b);
    crossed ^= pairCrossed(blocks[i], xs, ys);
    d2[0] = std::min(d2[0], a), d2[1] = std::min(d2[1], b);
  }
  int32_t odd[2];
  oddPairLanes(crossed, &odd[0], &odd[1]);
  // Both square roots in one instruction, each rounded as std::sqrt rounds.
  const HalfLanes root = HalfLanes(_mm_sqrt_pd(__m128d(HalfLanes{d2[0], d2[1]})));
  for (int k = 0; k < 2; ++k) out[k] = signedFrom(polygon, float(root[k]), odd[k], x[k], y[k]);
}

bool hasWideLanes() {
  static const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return wide;
}

}  // namespace

void signedDistances(const SideBlock* blocks, const polygonRecord& polygon, const float* x,
                     const float* y, int32_t n, float* out) {
  int32_t i = 0;
  if (hasWideLanes()) {
    for (; i + 8 <= n; i += 8) eightPoints(blocks, polygon, x + i, y + i, out + i);
    // More than four left: one more pass of eight, padded with copies of
    // the last point (each lane is worked out on its own). Four or fewer
    // cost less in pairs.
    if (n - i > 4) {
      float px[8], py[8], found[8];
      for (int32_t k = 0; k < 8; ++k) {
        const int32_t from = std::min(i + k, n - 1);
        px[k] = x[from], py[k] = y[from];
      }
      eightPoints(blocks, polygon, px, py, found);
      std::copy(found, found + (n - i), out + i);
      return;
    }
    for (; i + 2 <= n; i += 2) widePair(blocks, polygon, x + i, y + i, out + i);
  } else {
    for (; i + 2 <= n; i += 2) fourLaneDistances<2>(blocks, polygon, x + i, y + i, out + i);
  }
  if (i < n) out[i] = signedDistance(blocks, polygon, x[i], y[i]);
}

}  // namespace ML::Raster
