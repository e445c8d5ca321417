// The wide forms of the polygon distances: only this file is compiled for
// the instructions (a target attribute). They round as the four-lane forms
// do (no fused multiply-add), and the square roots as std::sqrt rounds, so
// every value is the plain form's to the bit.
#include <immintrin.h>

#define QM_SIDE_LANES __attribute__((target("avx2")))
#include "ml/nerova/polygonsides_pvt.h"

namespace ML::Raster::SideLaneOps {

namespace {

[[gnu::always_inline]] QM_SIDE_LANES inline PairLanes allLanes(float v) {
  return PairLanes{v, v, v, v, v, v, v, v};
}

}  // namespace

// signedDistance at eight points, one point to a lane, each side in turn
// spread over all lanes: no folding of lanes per point, and eight points
// share each pass over the sides. Sides past the last (at infinity) are
// left out: they are farther than every side and cross no line, so they
// change neither the distance nor the crossing count. Wide instructions
// round as the four-lane ones do (no fused multiply-add), and the square
// roots as std::sqrt rounds. Only where the processor has them: without,
// eight-lane code is far slower than four.
QM_SIDE_LANES void eightPoints(const SideBlock* blocks, const polygonRecord& polygon,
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
    const PairLanes px = allLanes(s.px[lane]), py = allLanes(s.py[lane]), qx = allLanes(s.qx[lane]),
                    qy = allLanes(s.qy[lane]);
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
  const PairLanes signedD = (((crossed & 1) != 0) & inBox & (d != 0)) ? -d : d;
  __builtin_memcpy(out, &signedD, sizeof signedD);
}

// signedDistance at (x[0], y[0]) and (x[1], y[1]) in eight lanes: one pass
// of wide instructions, which round as the four-lane ones do (no fused
// multiply-add). Only where the processor has them: without, eight-lane
// code is far slower than four.
QM_SIDE_LANES void widePair(const SideBlock* blocks, const polygonRecord& polygon, const float* x,
                            const float* y, float* out) {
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

}  // namespace ML::Raster::SideLaneOps
