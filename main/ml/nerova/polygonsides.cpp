#include "ml/nerova/polygonsides.h"

#include "ml/nerova/polygonsides_pvt.h"

namespace ML::Raster {

using namespace SideLaneOps;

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
