// The far-point objective and its minimiser; see tripodfar.h.
#include "solver/tripodfar.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kAngleBound = 1.3962634015954636;  // 80 degrees

// The length is not tested for zero: callers here pass rays with z = -1, whose length is at least
// 1.
void Normalise(double d[3]) {
  const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int i = 0; i < 3; ++i) d[i] /= l;
}

// M is stored by rows. out must not be the same array as x, which is still read after out[0] is
// written.
void Mul(const double M[9], const double x[3], double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = M[3 * i] * x[0] + M[3 * i + 1] * x[1] + M[3 * i + 2] * x[2];
}

// Adjugate over determinant; a singular matrix gives the zero matrix.
void Inverse(const double m[9], double out[9]) {
  const double c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8], c02 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  const double k = det != 0 ? 1 / det : 0;
  out[0] = c00 * k, out[1] = (m[2] * m[7] - m[1] * m[8]) * k, out[2] = (m[1] * m[5] - m[2] * m[4]) * k;
  out[3] = c01 * k, out[4] = (m[0] * m[8] - m[2] * m[6]) * k, out[5] = (m[2] * m[3] - m[0] * m[5]) * k;
  out[6] = c02 * k, out[7] = (m[1] * m[6] - m[0] * m[7]) * k, out[8] = (m[0] * m[4] - m[1] * m[3]) * k;
}

// x / -z; a point at zero depth gives 0.
double Over(double x, double z) { return z != 0 ? x / -z : 0; }

}  // namespace

// The arrays grow together, so pair i is at 2i in uv1 and uv2, 3i in pts and i in tracker. The
// zeros only reserve room until TripodFarFOM fills in the point.
void TripodPairs::Add(int index, double u1, double v1, double u2, double v2) {
  uv1.insert(uv1.end(), {u1, v1});
  uv2.insert(uv2.end(), {u2, v2});
  pts.insert(pts.end(), {0, 0, 0});
  tracker.push_back(index);
}

// Acting on a column vector, this applies roll about z, then tilt about x, then pan about y.
// TripodAngles depends on this order.
void TripodRotation(double tilt, double pan, double roll, double R[9]) {
  const double ct = std::cos(tilt), st = std::sin(tilt), cp = std::cos(pan), sp = std::sin(pan);
  const double cr = std::cos(roll), sr = std::sin(roll);
  R[0] = cp * cr + sp * st * sr, R[1] = -cp * sr + sp * st * cr, R[2] = sp * ct;
  R[3] = ct * sr, R[4] = ct * cr, R[5] = -st;
  R[6] = -sp * cr + cp * st * sr, R[7] = sp * sr + cp * st * cr, R[8] = cp * ct;
}

void TripodAngles(const double R[9], double* tilt, double* pan, double* roll) {
  const double c = std::sqrt(R[3] * R[3] + R[4] * R[4]);
  // At a tilt of 90 degrees either way, pan and roll turn about the same axis and cannot be
  // separated. Roll is set to 0 and pan takes both: tilt 90 degrees, pan 0.5, roll 0.2 comes back
  // as pan 0.3, roll 0, which is the same matrix.
  if (c < 1e-8) {
    *tilt = std::atan2(-R[5], 0.0);
    *pan = std::atan2(-R[6], R[0]);
    *roll = 0;
    return;
  }
  *tilt = std::atan2(-R[5], c);
  *pan = std::atan2(R[2], R[8]);
  *roll = std::atan2(R[3], R[4]);
}

// Builds a point for each pair from its two rays, then measures how far it projects from both
// observations. pts is overwritten on each call with pairs, so it belongs to the latest
// configuration tried.
double TripodFarFOM(TripodPairs* p, const TripodConfig& k) {
  const int n = p->Count();
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  double R[9], Ri[9];
  TripodRotation(k.tilt, k.pan, k.roll, R);
  Inverse(R, Ri);
  const double a = p->aspect, F = k.focal, FZ = k.focal * k.zoom, D = p->worldSize;
  for (int i = 0; i < n; ++i) {
    const double u1 = p->uv1[2 * i], v1 = p->uv1[2 * i + 1], u2 = p->uv2[2 * i], v2 = p->uv2[2 * i + 1];
    double d1[3] = {u1 / F, -v1 / (F * a), -1}, d2[3] = {u2 / FZ, -v2 / (a * FZ), -1}, back[3];
    Normalise(d1);
    Normalise(d2);
    Mul(Ri, d2, back);
    // Agreeing rays put the point at distance D: with D = 10 and both rays (0, 0, -1) it is (0, 0,
    // -10).
    for (int c = 0; c < 3; ++c) p->pts[3 * i + c] = D / 2 * (d1[c] + back[c]);
  }
  double S = 0;
  for (int i = 0; i < n; ++i) {
    const double* X = &p->pts[3 * i];
    double Y[3];
    Mul(R, X, Y);
    const double du1 = p->uv1[2 * i] - F * Over(X[0], X[2]);
    const double dv1 = p->uv1[2 * i + 1] + a * F * Over(X[1], X[2]);
    const double du2 = p->uv2[2 * i] - FZ * Over(Y[0], Y[2]);
    const double dv2 = p->uv2[2 * i + 1] + a * FZ * Over(Y[1], Y[2]);
    // Dividing by the aspect brings v errors to the scale of u.
    S += du1 * du1 + (dv1 / a) * (dv1 / a) + du2 * du2 + (dv2 / a) * (dv2 / a);
  }
  return std::sqrt(S / 2 / n);
}

// bounds holds the four lower limits, then the four upper ones, in the order tilt, pan, roll,
// zoom.
FarMet::FarMet(TripodPairs* pairs, double focal, double zoom, bool zoomFree)
    : pairs(pairs),
      bounds{-kAngleBound, -kAngleBound, -kAngleBound, 0.5, kAngleBound, kAngleBound, kAngleBound, 2.0},
      zoomFree(zoomFree),
      focal(focal),
      zoom(zoom) {}

TripodConfig FarMet::Config() const {
  TripodConfig k;
  k.tilt = params[0], k.pan = params[1], k.roll = params[2];
  k.focal = focal;
  k.zoom = zoomFree ? params[3] : zoom;
  return k;
}

double FarMet::Evaluate() { return TripodFarFOM(pairs, Config()); }

TripodConfig FarMet::Run(const TripodConfig& start) {
  const int m = ParamCount();
  Setup(m);
  const double values[4] = {start.tilt, start.pan, start.roll, start.zoom};
  double u[4];
  // The search runs in scaled units: with centre 1.25 and half range 0.75, a zoom of 1 starts at
  // -1/3.
  for (int i = 0; i < m; ++i) u[i] = (values[i] - centre[i]) / halfRange[i];
  Minimize(u);
  TripodConfig k = Config();
  k.fom = fval;
  return k;
}
