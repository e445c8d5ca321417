// The 3x3 algebra the warp map and its queries share: column vectors,
// right-handed rotations, the camera diagonal K(A) and the projective divide.
#pragma once

#include <cmath>

#include "prep/warpmap.h"

namespace warpmat {

inline constexpr double kPi = 3.14159265358979323846;

inline WarpMat3 Diag(double a, double b, double c) { return {{a, 0, 0, 0, b, 0, 0, 0, c}}; }

inline WarpMat3 Mul(const WarpMat3& a, const WarpMat3& b) {
  WarpMat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
  return r;
}

inline WarpMat3 Transpose(const WarpMat3& a) {
  return {{a.m[0], a.m[3], a.m[6], a.m[1], a.m[4], a.m[7], a.m[2], a.m[5], a.m[8]}};
}

// The adjugate over the determinant; a singular matrix gives zeros, which
// map every point to w = 0 (no image).
inline WarpMat3 Inverse(const WarpMat3& a) {
  const double* m = a.m;
  WarpMat3 c{{m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
              m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
              m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]}};
  const double det = m[0] * c.m[0] + m[1] * c.m[3] + m[2] * c.m[6];
  if (det == 0 || !std::isfinite(det)) return WarpMat3{};
  for (double& v : c.m) v /= det;
  return c;
}

// Right-handed rotations about x, y and z.
inline WarpMat3 Rx(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {{1, 0, 0, 0, c, -s, 0, s, c}};
}
inline WarpMat3 Ry(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {{c, 0, s, 0, 1, 0, -s, 0, c}};
}
inline WarpMat3 Rz(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {{c, -s, 0, s, c, 0, 0, 0, 1}};
}
// Pan, tilt, roll: Ry · Rx · Rz.
inline WarpMat3 Angles(const double a[3]) { return Mul(Mul(Ry(a[0]), Rx(a[1])), Rz(a[2])); }

inline void Apply3(const WarpMat3& a, const double v[3], double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = a.m[3 * i] * v[0] + a.m[3 * i + 1] * v[1] + a.m[3 * i + 2] * v[2];
}

// M · (x, y, 1) divided by w; false when w <= 0 (behind the camera).
inline bool Project(const WarpMat3& a, double x, double y, double out[2]) {
  const double v[3] = {x, y, 1};
  double r[3];
  Apply3(a, v, r);
  if (!(r[2] > 0)) return false;
  out[0] = r[0] / r[2];
  out[1] = r[1] / r[2];
  return true;
}

// K(A) = diag(t, -t/A, -1), the ray of a normalised point.
inline WarpMat3 Camera(double t, double aspect) { return Diag(t, -t / aspect, -1); }
inline WarpMat3 CameraInv(double t, double aspect) { return Diag(1 / t, -aspect / t, -1); }

}  // namespace warpmat
