// The 360-VR relative pose figure of merit. The baseline and the rotation
// are written on the camera axes in the order (z, x, y); the rays are
// turned into that order on entry and the points back on exit.
#include "solver/vrrelpose.h"

#include <cmath>

#include "core/base/assert.h"
#include "solver/crank_pvt.h"
#include "solver/estim_pvt.h"
#include "solver/vrpartials.h"

namespace {

void ToZxy(const double* a, double* out) {
  out[0] = a[2];
  out[1] = a[0];
  out[2] = a[1];
}

void FromZxy(const double* a, double* out) {
  out[0] = a[1];
  out[1] = a[2];
  out[2] = a[0];
}

void RelRotation(double th, double ps, double ph, double* R) {
  const double ct = std::cos(th), st = std::sin(th), cp = std::cos(ps), sp = std::sin(ps);
  const double cf = std::cos(ph), sf = std::sin(ph);
  const double m[9] = {ct * cp,
                       ct * sp,
                       -st,
                       sf * st * cp - cf * sp,
                       sf * st * sp + cf * cp,
                       sf * ct,
                       cf * st * cp + sf * sp,
                       cf * st * sp - sf * cp,
                       cf * ct};
  for (int i = 0; i < 9; ++i) R[i] = m[i];
}

void RayZxy(const std::vector<double>& xy, int i, double* out) {
  QM_ASSERT(2 * i + 1 < static_cast<int>(xy.size()));
  double d[3];
  VRRay(xy[2 * i], xy[2 * i + 1], d);
  ToZxy(d, out);
}

}  // namespace

double RayAngleError(const double* p, const double* d) {
  double q[3] = {p[0], p[1], p[2]};
  Normalize3(q);
  if (!(Dot3(q, d) > 0)) return 1.0;
  double t1[3], t2[3];
  VRTangents(d, t1, t2);
  const double a = Dot3(t1, q), b = Dot3(t2, q);
  return a * a + b * b;
}

double EvalRelPoseVR(VRRelPoseData* data, const double* pose, int allFar) {
  const int n = data->Count();
  // No pairs: a figure that loses to every real candidate, whose errors are
  // at most 2 per pair.
  if (n == 0) return HUGE_VAL;
  data->pts.resize(3 * n);
  const double h = pose[1], a = pose[2];
  const double T[3] = {std::cos(h) * std::cos(a), data->altAxis == 0 ? std::sin(h) * std::cos(a) : std::sin(a),
                       data->altAxis == 0 ? std::sin(a) : std::sin(h) * std::cos(a)};
  double R[9];
  RelRotation(pose[3], pose[4], pose[5], R);
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    double d1[3], d2[3], e2[3], P[3], Q[3];
    RayZxy(data->t1st, i, d1);
    RayZxy(data->t2nd, i, d2);
    MulVec3(e2, R, d2);
    QM_ASSERT(i < static_cast<int>(data->isFar.size()));
    if (allFar || data->isFar[i]) {
      for (int k = 0; k < 3; ++k) P[k] = d1[k] + e2[k];
      Normalize3(P);
      MulTVec3(Q, R, P);
    } else {
      const double A = Dot3(d1, d1), B = Dot3(d1, e2), C = Dot3(e2, e2);
      const double p = Dot3(d1, T), q = Dot3(e2, T), D = A * C - B * B;
      const double inv = D != 0 ? 1 / D : 0;
      const double s = (p * C - B * q) * inv, t = (B * p - A * q) * inv;
      for (int k = 0; k < 3; ++k) P[k] = (s * d1[k] + T[k] + t * e2[k]) / 2;
      const double off[3] = {P[0] - T[0], P[1] - T[1], P[2] - T[2]};
      MulTVec3(Q, R, off);
    }
    FromZxy(P, &data->pts[3 * i]);
    sum += RayAngleError(P, d1) + RayAngleError(Q, d2);
  }
  return std::sqrt(sum / n);
}
