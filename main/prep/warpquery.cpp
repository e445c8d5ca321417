// The warp map's region and bounds queries and the stabiliser's reference
// point.
#include <algorithm>
#include <cmath>

#include "lens/calimap.h"
#include "prep/warpmap.h"
#include "prep/warpmat_pvt.h"

using namespace warpmat;

namespace {

constexpr double kFar = 1e30;
constexpr int kBorderSamples = 100;
// Edges of BaseFrameExtent get 100 samples per unit of aspect; a frame of a
// wild aspect must not cost billions of them.
constexpr int kMaxEdgeSamples = 10000;

// Taps of the widest resampling kernel (3-Lanczos) around the integer part
// of a position quantised to 1/64 pixel: columns ix - 2 ... ix + 3.
constexpr int kTapsBelow = 2, kTapsAbove = 3;
constexpr double kQuantumHalf = 1.0 / 128;

void Grow(double box[4], const double p[2]) {
  box[0] = std::min(box[0], p[0]);
  box[1] = std::min(box[1], p[1]);
  box[2] = std::max(box[2], p[0]);
  box[3] = std::max(box[3], p[1]);
}

void StartBox(double box[4]) {
  box[0] = box[1] = kFar;
  box[2] = box[3] = -kFar;
}

int EdgeSamples(double count) {
  if (!(count >= 1)) return 1;
  return count > kMaxEdgeSamples ? kMaxEdgeSamples : static_cast<int>(std::nearbyint(count));
}

}  // namespace

int WarpMap::PrepareRegions() {
  for (int i = 0; i < 4; ++i) roiRect[i] = workRect[i] = 0;
  if (!usable) return 1;
  // 1. The region of interest in processed pixels.
  int64_t x0 = 0, y0 = 0, x1 = outWidth, y1 = outHeight;
  if (!(flags & PREP_BYPASS)) {
    // Clamped on both sides: a region wholly off the frame is an empty
    // rectangle at its edge, never a pixel count past the integers.
    auto clamp = [](double v) { return std::min(std::max(v, -1.0), 1.0); };
    const double left = clamp(roi[0] - roi[2]), right = clamp(roi[0] + roi[2]);
    const double top = clamp(roi[1] - roi[3]), bottom = clamp(roi[1] + roi[3]);
    x0 = static_cast<int64_t>(std::floor((left + 1) / 2 * double(outWidth)));
    x1 = static_cast<int64_t>(std::ceil((right + 1) / 2 * double(outWidth)));
    y0 = static_cast<int64_t>(std::floor((top + 1) / 2 * double(outHeight)));
    y1 = static_cast<int64_t>(std::ceil((bottom + 1) / 2 * double(outHeight)));
  }
  roiRect[0] = x0, roiRect[1] = y0, roiRect[2] = x1, roiRect[3] = y1;
  if (x1 <= x0 || y1 <= y0) return 1;

  // 2. The base pixels those processed pixels sample.
  const bool whole = vrMode != 0 || (lensMap && lensMap->IsImageMap()) ||
                     (apply && x0 == 0 && y0 == 0 && x1 == outWidth && y1 == outHeight);
  int64_t w[4] = {0, 0, baseWidth, baseHeight};
  if (!whole) {
    double box[4];
    StartBox(box);
    bool any = false;
    const double ax = double(x0), ay = double(y0), bx = double(x1 - 1), by = double(y1 - 1);
    for (int i = 0; i < kBorderSamples; ++i) {
      const double f = double(i) / kBorderSamples;
      const double pts[4][2] = {{ax + f * (bx - ax), ay}, {bx, ay + f * (by - ay)}, {bx + f * (ax - bx), by},
                                {ax, by + f * (ay - by)}};
      for (const auto& q : pts) {
        double s[2];
        if (!MapToSource(q[0], q[1], s)) continue;
        Grow(box, s);
        any = true;
      }
    }
    if (!any) return 1;
    // Every tap of the widest kernel at every mapped position, after its
    // 1/64-pixel quantisation (which may move it by half a quantum).
    auto lo = [](double v, int64_t limit) {
      const double t = std::floor(v - kQuantumHalf) - kTapsBelow;
      return t <= 0 ? int64_t(0) : t >= double(limit) ? limit : static_cast<int64_t>(t);
    };
    auto hi = [](double v, int64_t limit) {
      const double t = std::floor(v + kQuantumHalf) + kTapsAbove + 1;
      return t <= 0 ? int64_t(0) : t >= double(limit) ? limit : static_cast<int64_t>(t);
    };
    w[0] = lo(box[0], baseWidth);
    w[1] = lo(box[1], baseHeight);
    w[2] = hi(box[2], baseWidth);
    w[3] = hi(box[3], baseHeight);
    // Taps wholly past an edge of the base frame: nothing to read.
    if (w[0] >= w[2] || w[1] >= w[3]) return 1;
  }

  // 3. Aligned to the subsampling.
  const int k = subsampleShift;
  const int64_t grow = (int64_t(1) << subsample) - 1;
  const bool empty = (w[0] >> k) >= ((w[2] + grow) >> k) || (w[1] >> k) >= ((w[3] + grow) >> k);
  workRect[0] = (w[0] >> k) << k;
  workRect[1] = (w[1] >> k) << k;
  workRect[2] = std::min(((w[2] + grow) >> k) << k, baseWidth);
  workRect[3] = std::min(((w[3] + grow) >> k) << k, baseHeight);
  return empty ? 1 : 0;
}

void WarpMap::SourceBounds(double box[4]) const {
  StartBox(box);
  if (!usable) return;
  for (int i = 0; i < kBorderSamples; ++i) {
    const double f = double(i) / kBorderSamples;
    const double pts[4][2] = {{2 * f - 1, -1}, {1, 2 * f - 1}, {1 - 2 * f, 1}, {-1, 1 - 2 * f}};
    for (const auto& q : pts) {
      double s[2];
      if (MapPoint(MAP_TO_SOURCE | MAP_PROJECTIVE | MAP_LENS | MAP_PADDING, q, s)) Grow(box, s);
    }
  }
}

void WarpMap::StabRotation(WarpMat3* out) const {
  if (!usable) {
    *out = Diag(1, 1, 1);
    return;
  }
  if (vrMode != 0) {
    *out = vrToSource;
    return;
  }
  // As SetupTransform, less the zoom: the zoom scales x and y alike and so
  // commutes with the roll.
  const WarpMat3 ract = Angles(stab.actual), rref = Angles(stab.reference);
  const WarpMat3 Z = Rz(-stab.rotation), M = Mul(Rx(-stab.motion[1]), Ry(-stab.motion[0]));
  *out = pegged ? Mul(Mul(Mul(ract, Z), Transpose(rref)), M) : Mul(Mul(Mul(ract, rref), Z), M);
}

void WarpMap::BaseFrameExtent(double inner[4], double box[4], double* zoom) const {
  // Boxes of the top, right, bottom and left edges.
  double edge[4][4];
  for (auto& e : edge) StartBox(e);
  double z = 0;
  if (usable) {
    const double a = frameAspect;
    const int n = a >= 1 ? EdgeSamples(100 * a) : kBorderSamples;
    const int m = a > 0 && a < 1 ? EdgeSamples(100 / a) : kBorderSamples;
    auto add = [&](int e, double x, double y) {
      const double b[2] = {x, y};
      double q[2];
      if (!MapPoint(MAP_PROJECTIVE | MAP_LENS | MAP_PADDING, b, q)) return;
      Grow(edge[e], q);
      const double r = std::max(std::fabs(q[0]), std::fabs(q[1]));
      if (r > 0) z = std::max(z, 1 / r);
    };
    for (int i = 0; i < n; ++i) {
      const double f = double(i) / n;
      add(0, 2 * f - 1, -1);
      add(2, 1 - 2 * f, 1);
    }
    for (int i = 0; i < m; ++i) {
      const double f = double(i) / m;
      add(1, 1, 2 * f - 1);
      add(3, -1, 1 - 2 * f);
    }
  }
  if (inner) {
    inner[0] = edge[3][2];
    inner[1] = edge[0][3];
    inner[2] = edge[1][0];
    inner[3] = edge[2][1];
  }
  if (box) {
    StartBox(box);
    for (const auto& e : edge) {
      box[0] = std::min(box[0], e[0]);
      box[1] = std::min(box[1], e[1]);
      box[2] = std::max(box[2], e[2]);
      box[3] = std::max(box[3], e[3]);
    }
  }
  if (zoom) *zoom = z;
}

void WarpMap::ReferencePoint(double out[2], double dPan[2], double dTilt[2]) const {
  out[0] = out[1] = 0;
  if (dPan) dPan[0] = dPan[1] = 0;
  if (dTilt) dTilt[0] = dTilt[1] = 0;
  if (!usable) return;
  const double t = std::tan(stab.fov / 2);
  const double s = stab.scale;
  const WarpMat3 R = pegged ? Angles(stab.reference) : Diag(1, 1, 1);
  const WarpMat3 M =
      Mul(Mul(Mul(Mul(Ry(stab.motion[0]), Rx(stab.motion[1])), R), Diag(s, s, 1)), Rz(stab.rotation));
  const double forward[3] = {0, 0, -1};
  double d[3];
  Apply3(M, forward, d);
  if (d[2] == 0) return;
  const double w = -d[2];
  out[0] = d[0] / (t * w);
  out[1] = -d[1] * outAspect / (t * w);
  // The projection's derivative along dd = M · (the view axis's derivative).
  auto derivative = [&](const double axis[3], double res[2]) {
    double dd[3];
    Apply3(M, axis, dd);
    const double dw = -dd[2];
    res[0] = (dd[0] * w - d[0] * dw) / (t * w * w);
    res[1] = -outAspect * (dd[1] * w - d[1] * dw) / (t * w * w);
  };
  // d/de Ry(e) · (0, 0, -1) = (-1, 0, 0); d/de Rx(-e) · (0, 0, -1) = (0, -1, 0).
  const double panAxis[3] = {-1, 0, 0}, tiltAxis[3] = {0, -1, 0};
  if (dPan) derivative(panAxis, dPan);
  if (dTilt) derivative(tiltAxis, dTilt);
}
