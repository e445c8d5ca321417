/*
 * Turns weighted observations into a point or a direction, applies the coordinate locks and scores
 * the result. The two near solvers add two equations per observation to a Normal3 and return an
 * unsolved result when there are too few or they leave a direction undetermined; the far solver
 * needs no equations. Each solver ends in an error function that measures the final, locked
 * position. Nothing is kept between calls.
 */
#include "tracker/zwtsolve.h"

#include <cmath>

#include "core/matrix.h"
#include "scene/lens/lenseng.h"

namespace {

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Cross(const double* a, const double* b, double* out) {
  double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  out[0] = c[0], out[1] = c[1], out[2] = c[2];
}
// A zero vector stays zero instead of turning into NaN.
void Normalise(double* a) {
  double n = std::sqrt(Dot(a, a));
  if (n > 0)
    for (int i = 0; i < 3; ++i) a[i] /= n;
}
// Zero for zero, so a point with w = 0 projects to 0 rather than to infinity.
double Inv(double x) { return x == 0 ? 0 : 1 / x; }

// Normal equations of a 3-unknown least-squares problem.
struct Normal3 {
  // Only the sums of the products are kept, so the size does not grow with the number of frames.
  // Callers multiply both sides of a row by its weight, so a weight of 2 counts four times.
  double ata[9] = {}, atb[3] = {};
  int rows = 0;
  void Add(const double a[3], double b) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) ata[3 * i + j] += a[i] * a[j];
      atb[i] += a[i] * b;
    }
    ++rows;
  }
  // The zeroed singular value count, -1 when the decomposition fails.
  int Solve(double x[3]) const {
    Matrix A(3, 3), b(3, 1), s(3, 1);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) A.At(i, j) = ata[3 * i + j];
      b.At(i, 0) = atb[i];
    }
    // The singular values of these sums are the squares of those of the rows, so a ratio of 1e-6
    // here means 1e-3 between the rows' own strongest and weakest directions.
    int zeroed = Matrix::SolveSVD(A, s, b, nullptr, -1e-6);
    for (int i = 0; i < 3; ++i) x[i] = s.At(i, 0);
    return zeroed;
  }
};

// Bits 5 set x and z to their lock values and leave y; bits 13 set both to 0.
void ApplyLocks(const ZwtLocks& l, double X[3]) {
  for (int i = 0; i < 3; ++i)
    if (l.bits & (1 << i)) X[i] = (l.bits & 8) ? 0 : l.value[i];
}

// The projection of X for one observation.
void Project(const ZwtObservation& o, const double X[3], bool far, double* u, double* v) {
  const double* P = o.P;
  // A far X is a direction, so the translations and the anamorphic offset drop out.
  double w = Dot(P + 6, X) + (far ? 0 : P[11]);
  double dv = far ? w : w + o.anamorphic;
  *u = (Dot(P, X) + (far ? 0 : P[9])) * Inv(w);
  *v = (Dot(P + 3, X) + (far ? 0 : P[10])) * Inv(dv);
}

double PerspectiveError(const std::vector<ZwtObservation>& obs, const double X[3], bool far) {
  double E = 0, W = 0;
  for (const ZwtObservation& o : obs) {
    double u, v;
    Project(o, X, far, &u, &v);
    double tu = o.u, tv = o.v;
    if (o.lens && !o.lens->identity) {
      double seen[2];
      o.lens->Distort(nullptr, u, v, o.focal, seen);
      u = seen[0], v = seen[1], tu = o.trackedU, tv = o.trackedV;
    }
    double f = o.weight;
    // Dividing by the aspect brings v to the scale of u: at aspect 2, a miss of 0.02 in v counts
    // as 0.01.
    E += (f * (u - tu)) * (f * (u - tu)) + (f * (v - tv) / o.aspect) * (f * (v - tv) / o.aspect);
    W += f * f;
  }
  return W != 0 ? std::sqrt(E / W) : E;
}

// The squared cross product over the squared lengths is the squared sine of the angle between the
// predicted and the tracked ray. For small angles the sine is about the angle, and dividing by pi
// gives units of u, where 1 spans pi radians.
double SphericalError(const std::vector<ZwtObservation>& obs, const double X[3], bool far) {
  double E = 0, W = 0;
  for (const ZwtObservation& o : obs) {
    double d[3] = {X[0], X[1], X[2]};
    if (!far)
      for (int i = 0; i < 3; ++i) d[i] -= o.origin[i];
    // R maps camera to object directions; its transpose maps back.
    double p[3] = {o.R[0] * d[0] + o.R[3] * d[1] + o.R[6] * d[2],
                   o.R[1] * d[0] + o.R[4] * d[1] + o.R[7] * d[2],
                   o.R[2] * d[0] + o.R[5] * d[1] + o.R[8] * d[2]};
    double x[3];
    Cross(p, o.ray, x);
    double den = Dot(p, p) * Dot(o.ray, o.ray);
    double f = o.weight;
    E += f * f * (den > 0 ? Dot(x, x) / den : 0);
    W += f * f;
  }
  return W != 0 ? std::sqrt(E / W) / M_PI : E;
}

}  // namespace

void PerspectiveRay(double u, double v, double U, double aspect, double out[3]) {
  out[0] = u * U;
  out[1] = -v * U / aspect;
  out[2] = -1;
  Normalise(out);
}

void SphericalRay(double u, double v, double out[3]) {
  // This comes to lon = pi u and lat = pi v / 2. For u = 0.5, v = 0 the ray is (1, 0, 0); v = 1
  // points straight down.
  double lon = (u + 1) * M_PI - M_PI, lat = (v + 1) * M_PI / 2 - M_PI / 2;
  out[0] = std::cos(lat) * std::sin(lon);
  out[1] = -std::sin(lat);
  out[2] = -std::cos(lat) * std::cos(lon);
}

ZwtResult SolveZwtNear(const std::vector<ZwtObservation>& obs, const ZwtLocks& locks,
                       double worldSize) {
  ZwtResult r;
  Normal3 n;
  for (const ZwtObservation& o : obs) {
    const double* P = o.P;
    double a0[3], a1[3];
    for (int i = 0; i < 3; ++i) {
      // Multiplying u = (P0 X + t0) / (P2 X + t2) by its denominator gives the linear row (P0 - u
      // P2) X = u t2 - t0, and v likewise with the offset added to t2. The residual is thereby
      // scaled by depth, which the passes below correct.
      a0[i] = o.weight * (P[i] - o.u * P[6 + i]);
      a1[i] = o.weight * (P[3 + i] - o.v * P[6 + i]);
    }
    n.Add(a0, o.weight * (o.u * P[11] - P[9]));
    n.Add(a1, o.weight * ((o.anamorphic + P[11]) * o.v - P[10]));
  }
  // One observation gives two rows and fails; two give four and pass.
  if (n.rows <= 3) return r;
  double X[3];
  if (n.Solve(X) != 0) return r;
  // The first solve ignores the locks, so the passes must then refit the free coordinates around
  // the locked ones.
  ApplyLocks(locks, X);

  for (int pass = 0; pass < 6; ++pass) {
    Normal3 g;
    for (const ZwtObservation& o : obs) {
      const double* P = o.P;
      double w = Dot(P + 6, X) + P[11], iw = Inv(w);
      double pu = (Dot(P, X) + P[9]) * iw;
      double dv = o.anamorphic != 0 ? w + o.anamorphic : w, idv = Inv(dv);
      double pv = (Dot(P + 3, X) + P[10]) * idv;
      // The derivative and the residual share this factor. Its 1/w makes an observation at w = 2
      // count a quarter as much as one at w = 1.
      double s0 = o.weight * o.aspect * iw, s1 = o.weight * idv;
      double a0[3], a1[3];
      for (int i = 0; i < 3; ++i) {
        bool locked = (locks.bits & (1 << i)) != 0;
        // A zero column gives a locked coordinate no say in the fit, and its singular value is
        // zeroed, so its step stays 0.
        a0[i] = locked ? 0 : s0 * iw * (P[i] - pu * P[6 + i]);
        a1[i] = locked ? 0 : s1 * idv * (P[3 + i] - pv * P[6 + i]);
      }
      g.Add(a0, s0 * (o.u - pu));
      g.Add(a1, s1 * (o.v - pv));
    }
    double step[3];
    int zeroed = g.Solve(step);
    // One or two zeroed values are normal with locks. With three nothing can move, and X stays as
    // it is.
    if (zeroed < 0 || zeroed >= 3) break;
    for (int i = 0; i < 3; ++i) X[i] += step[i];
    // With a world size of 100, the passes end once a step is shorter than 1e-6.
    if (std::sqrt(Dot(step, step)) < worldSize * 1e-8) break;
  }
  r.solved = true;
  for (int i = 0; i < 3; ++i) r.X[i] = X[i];
  r.error = PerspectiveError(obs, X, false);
  return r;
}

ZwtResult SolveZwtFar(const std::vector<ZwtObservation>& obs, const ZwtLocks& locks,
                      double worldSize, bool spherical) {
  ZwtResult r;
  r.solved = true;
  double sum[3] = {0, 0, 0};
  for (const ZwtObservation& o : obs)
    for (int i = 0; i < 3; ++i) sum[i] += o.weight * Dot(o.R + 3 * i, o.ray);
  double len = std::sqrt(Dot(sum, sum));
  for (int i = 0; i < 3; ++i) r.X[i] = len > 0 ? sum[i] / len * worldSize : 0;
  if (locks.bits & 7) {
    ApplyLocks(locks, r.X);
    // Locking changes the length, so the vector is scaled back to the world size. A lock at 0
    // holds exactly, while another value only sets a proportion: at world size 100, (100, 0, -100)
    // becomes about (70.7, 0, -70.7).
    Normalise(r.X);
    for (double& x : r.X) x *= worldSize;
  }
  r.error = spherical ? SphericalError(obs, r.X, true) : PerspectiveError(obs, r.X, true);
  return r;
}

ZwtResult SolveZwt360Near(const std::vector<ZwtObservation>& obs, const ZwtLocks& locks) {
  ZwtResult r;
  Normal3 n;
  for (const ZwtObservation& o : obs) {
    double D[3];
    for (int i = 0; i < 3; ++i) D[i] = Dot(o.R + 3 * i, o.ray);
    double aux[3] = {0, 0, 1};
    // The helper axis must not be nearly parallel to D, or the cross product would vanish: z
    // serves unless D leans strongly along it, then x.
    if (std::fabs(D[2]) > 0.7) aux[0] = 1, aux[2] = 0;
    double e1[3], e2[3];
    Cross(D, aux, e1);
    Normalise(e1);
    Cross(D, e1, e2);
    Normalise(e2);
    double f = o.weight, a1[3], a2[3];
    for (int i = 0; i < 3; ++i) a1[i] = f * e1[i], a2[i] = f * e2[i];
    // X lies on the line through the origin along D exactly when its offset has no part along e1
    // or e2, which gives two equations per ray.
    n.Add(a1, f * Dot(e1, o.origin));
    n.Add(a2, f * Dot(e2, o.origin));
  }
  for (int i = 0; i < 3; ++i)
    if (locks.bits & (1 << i)) {
      // The row count serves as a strong weight, so the lock pulls hard but is not exact. Ten
      // observations make 20 rows, so the first lock weighs 20 and the next 21.
      double k = n.rows, a[3] = {0, 0, 0};
      a[i] = k;
      n.Add(a, k * ((locks.bits & 8) ? 0 : locks.value[i]));
    }
  // Lock rows count too: one observation with two locks reaches four rows.
  if (n.rows <= 3) return r;
  double X[3];
  if (n.Solve(X) != 0) return r;
  r.solved = true;
  for (int i = 0; i < 3; ++i) r.X[i] = X[i];
  r.error = SphericalError(obs, X, false);
  return r;
}
