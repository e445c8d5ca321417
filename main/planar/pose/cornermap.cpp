#include "planar/pose/cornermap.h"

#include <algorithm>
#include <cmath>

namespace {

double Recip(double w) { return w == 0 ? 0 : 1 / w; }

// a + s (b - a) on (u, v, w).
void Lerp(const double* a, const double* b, double s, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] + s * (b[i] - a[i]);
}

// The image point of the blend of corners i and j at s.
void EdgePoint(const double* corners, int i, int j, double s, int is3D, double* uv) {
  double c[3];
  Lerp(corners + 3 * i, corners + 3 * j, s, c);
  const double k = is3D ? Recip(c[2]) : 1;
  uv[0] = c[0] * k;
  uv[1] = c[1] * k;
}

// Which side of the line a-b the point p lies on (the sign of the cross product).
double Side(const double* a, const double* b, const double* p) {
  return (b[0] - a[0]) * (p[1] - a[1]) - (p[0] - a[0]) * (b[1] - a[1]);
}

}  // namespace

void ZPlaneToImage(const double* st, const double* corners, int is3D, double* uv) {
  double top[3], bottom[3], c[3];
  Lerp(corners, corners + 3, st[0], top);
  Lerp(corners + 6, corners + 9, st[0], bottom);
  Lerp(top, bottom, st[1], c);
  const double k = is3D ? Recip(c[2]) : 1;
  uv[0] = c[0] * k;
  uv[1] = c[1] * k;
}

void ZImageToPlane(const double* uv, const double* corners, int is3D, double* st) {
  double sLo = -1, sHi = 2, tLo = -1, tHi = 2, s = 0, t = 0;
  for (int i = 0; i < 10; ++i) {
    s = (sLo + sHi) / 2;
    t = (tLo + tHi) / 2;
    double T[2], B[2], L[2], R[2];
    EdgePoint(corners, 0, 1, s, is3D, T);
    EdgePoint(corners, 2, 3, s, is3D, B);
    EdgePoint(corners, 0, 2, t, is3D, L);
    EdgePoint(corners, 1, 3, t, is3D, R);
    if (Side(T, B, uv) < 0)
      sLo = s;
    else
      sHi = s;
    if (Side(L, R, uv) > 0)
      tLo = t;
    else
      tHi = t;
  }
  constexpr double h = 1e-6, inv2h = 500000;
  for (int i = 0; i < 5; ++i) {
    double p[2], a[2], b[2], Ps[2], Pt[2];
    const double here[2] = {s, t};
    ZPlaneToImage(here, corners, is3D, p);
    const double sp[2] = {s + h, t}, sm[2] = {s - h, t}, tp[2] = {s, t + h}, tm[2] = {s, t - h};
    ZPlaneToImage(sp, corners, is3D, a);
    ZPlaneToImage(sm, corners, is3D, b);
    Ps[0] = (a[0] - b[0]) * inv2h;
    Ps[1] = (a[1] - b[1]) * inv2h;
    ZPlaneToImage(tp, corners, is3D, a);
    ZPlaneToImage(tm, corners, is3D, b);
    Pt[0] = (a[0] - b[0]) * inv2h;
    Pt[1] = (a[1] - b[1]) * inv2h;
    const double det = Ps[0] * Pt[1] - Pt[0] * Ps[1];
    if (det == 0) break;
    const double du = uv[0] - p[0], dv = uv[1] - p[1];
    s += (Pt[1] * du - Pt[0] * dv) / det;
    t += (Ps[0] * dv - Ps[1] * du) / det;
  }
  st[0] = s;
  st[1] = t;
}

int ZWarpSize(int width, int height, const double* corners, int is3D, int* outWidth, int* outHeight,
              double aspect, double scale) {
  *outWidth = *outHeight = 1;
  if (width <= 0 || height <= 0) return 1;
  // The frame in square pixels; sizes stay doubles, so no aspect overflows an int.
  double W = width, H = height;
  if (std::isfinite(aspect) && aspect > 0) {
    const double r = W * aspect / H;
    if (r < 1)
      H = std::nearbyint(W / aspect);
    else if (r > 1)
      W = std::nearbyint(H * aspect);
  }
  double x[4], y[4];
  for (int c = 0; c < 4; ++c) {
    const double* rec = corners + 3 * c;
    const double k = is3D ? Recip(rec[2]) : 1;
    x[c] = W * ((1 + rec[0] * k) * 0.5) - 0.5;
    y[c] = H * ((1 + rec[1] * k) * 0.5) - 0.5;
  }
  auto len = [&](int i, int j) { return std::hypot(x[i] - x[j], y[i] - y[j]); };
  const double across = scale * std::max(len(0, 1), len(2, 3)) + 1;
  const double down = scale * std::max(len(0, 2), len(1, 3)) + 1;
  // A w near 0 sends a 3-D corner far away: that asks an image of any size.
  if (!std::isfinite(across) || !std::isfinite(down)) return 1;
  auto side = [](double d) {
    return static_cast<int>(std::nearbyint(std::clamp(d, 1.0, double{kMaxWarpSide})));
  };
  *outWidth = side(across);
  *outHeight = side(down);
  return 1;
}
