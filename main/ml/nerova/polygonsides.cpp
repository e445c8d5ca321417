#include "ml/nerova/polygonsides.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ML::Raster {

namespace {

using LaneMask = int32_t __attribute__((vector_size(16)));
using WideLanes = double __attribute__((vector_size(32)));

constexpr float kInfinity = std::numeric_limits<float>::infinity();

SideLanes splat(float v) { return SideLanes{v, v, v, v}; }

// Squared, so that the nearest side costs one square root. The projection
// of the point onto p -> q decides: inside the side, past q, or before p
// (also a side of length 0, whose projection is not a number).
[[gnu::always_inline]] inline double smallestDistanceSquared(const SideBlock& s, SideLanes x,
                                                             SideLanes y) {
  const SideLanes dx = x - s.px, dy = y - s.py;
  const SideLanes u = (dx * s.lx + dy * s.ly) / s.length2;
  const LaneMask within = (u > 0) & (u < 1), past = u >= 1;
  const SideLanes ex = within ? x - (s.px + u * s.lx) : past ? x - s.qx : dx;
  const SideLanes ey = within ? y - (s.py + u * s.ly) : past ? y - s.qy : dy;
  const WideLanes wx = __builtin_convertvector(ex, WideLanes);
  const WideLanes wy = __builtin_convertvector(ey, WideLanes);
  const WideLanes d2 = wx * wx + wy * wy;
  return std::min(std::min(d2[0], d2[1]), std::min(d2[2], d2[3]));
}

// How many sides cross the horizontal line through (x, y) at or left of the
// point; an end on the line counts as lying above it.
[[gnu::always_inline]] inline int32_t crossingsLeft(const SideBlock& s, SideLanes x, SideLanes y) {
  const SideLanes e = s.py - y, g = s.qy - y, a = s.px - x, b = s.qx - x;
  const LaneMask straddles = (e != 0) & (g != 0) & ((e < 0) ^ (g < 0));
  const LaneMask across = straddles & (a - (b - a) * e / (g - e) <= 0);
  const LaneMask endAbove = (e > 0) & (g == 0) & (b < 0);
  const LaneMask startOn = (e == 0) & (g > 0) & (a < 0);
  const LaneMask counted = across | endAbove | startOn;
  return -(counted[0] + counted[1] + counted[2] + counted[3]);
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

// The points one after another, written as one body so that the compiler
// interleaves their independent work.
template <int N>
[[gnu::always_inline]] inline void signedDistances(const SideBlock* blocks,
                                                   const polygonRecord& polygon,
                                                   const float (&x)[N], const float (&y)[N],
                                                   float (&out)[N]) {
  const int32_t count = sideBlockCount(polygon);
  SideLanes xs[N], ys[N];
  double d2[N];
  int32_t crossings[N];
  for (int k = 0; k < N; ++k) {
    xs[k] = splat(x[k]), ys[k] = splat(y[k]);
    d2[k] = smallestDistanceSquared(blocks[0], xs[k], ys[k]);
  }
  for (int32_t i = 1; i < count; ++i)
    for (int k = 0; k < N; ++k)
      d2[k] = std::min(d2[k], smallestDistanceSquared(blocks[i], xs[k], ys[k]));
  // The crossings are counted whether or not they count, so that they
  // are worked out beside the distance instead of after it.
  for (int k = 0; k < N; ++k) crossings[k] = 0;
  for (int32_t i = 0; i < count; ++i)
    for (int k = 0; k < N; ++k) crossings[k] += crossingsLeft(blocks[i], xs[k], ys[k]);
  for (int k = 0; k < N; ++k) {
    const float d = float(std::sqrt(d2[k]));
    const bool inBox = polygon.minX < x[k] && x[k] < polygon.maxX && polygon.minY < y[k] &&
                       y[k] < polygon.maxY;
    out[k] = (crossings[k] & 1) && inBox && d != 0 ? -d : d;
  }
}

}  // namespace

float signedDistance(const SideBlock* blocks, const polygonRecord& polygon, float x, float y) {
  float d[1];
  signedDistances<1>(blocks, polygon, {x}, {y}, d);
  return d[0];
}

void signedDistancePair(const SideBlock* blocks, const polygonRecord& polygon, float x, float y0,
                        float y1, float* d0, float* d1) {
  float d[2];
  signedDistances<2>(blocks, polygon, {x, x}, {y0, y1}, d);
  *d0 = d[0], *d1 = d[1];
}

}  // namespace ML::Raster
