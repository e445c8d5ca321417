// The lens grid model: a flat grid rotated and seen in perspective, then
// bent by a rational radial factor about the lens centre.
#include "lens/lensgrid.h"

#include <cmath>
#include <limits>

#include "core/base/errorlog.h"

// Sets w[n] to the corner radius, sqrt(a * a + 1), to the power -n. For a = 4/3 the radius is 5/3,
// so w[1] = 0.6, w[2] = 0.36 and w[3] = 0.216. A k equal to w[2] thus adds exactly 1 to the radial
// factor at the corner, which makes these values natural scales for the coefficients.
void LensGridState::SetAspect(double a) {
  aspect = a;
  const double b = 1.0 / (a * a + 1.0);
  w[0] = 1.0;
  for (int n = 1; n <= 6; ++n) w[n] = std::pow(b, n / 2.0);
}

int LensGridState::FrameIndex(int frame) const {
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i] == frame) return static_cast<int>(i);
  return -1;
}

double GridRadialFactor(const LensGridTrial& L, double r, double r2, double* denominator) {
  // At the centre the factor is 1, and the reported denominator is 0 instead of the formula's 1,
  // so a caller can tell this case apart.
  if (r == 0) {
    if (denominator) *denominator = 0;
    return 1.0;
  }
  const double r3 = r2 * r, r4 = r2 * r2, r5 = r4 * r, r6 = r4 * r2;
  const double num = 1 + L.k * r2 + L.c * r3 + L.q * r4 + L.p * r5;
  const double den = 1 + L.d2 * r2 + L.d3 * r3 + L.d4 * r4 + L.d5 * r5 + L.d6 * r6;
  if (denominator) *denominator = den;
  return num / den;
}

namespace {

// The undistorted image point of a grid cell: rotation Ry Rx Rz of the grid
// plane point, then the perspective divide.
void Undistorted(const LensGridTrial& L, const LensGridTrial& P, double col, double row, double* x, double* y) {
  // Offset from the grid's origin in cells, times the cell spacing: col 3 with xg 0.5 and xs 0.1
  // gives 0.25.
  const double gx = (col - P.xg) * L.xs, gy = (row - P.yg) * L.ys;
  const double cx = std::cos(P.rx), sx = std::sin(P.rx), cy = std::cos(P.ry), sy = std::sin(P.ry);
  const double cz = std::cos(P.rz), sz = std::sin(P.rz);
  const double X = gx * (sy * sx * sz + cy * cz) + gy * (sy * sx * cz - cy * sz);
  const double Y = gx * cx * sz + gy * cx * cz;
  const double Z = gx * (cy * sx * sz - sy * cz) + gy * (sy * sz + cy * sx * cz);
  // The perspective strength is kept as a logarithm, so it stays positive. Without tilt Z is 0 and
  // only zo scales the grid: zo = 0.25 gives w = 0.8.
  const double w = 1.0 / (1.0 + P.zo + std::exp(L.rc) * Z);
  *x = X * w;
  *y = Y * w;
}

}  // namespace

void GridPredict(const LensGridTrial& L, const LensGridTrial& P, double col, double row, double out[2]) {
  double x, y;
  Undistorted(L, P, col, row, &x, &y);
  const double r2 = x * x + y * y;
  const double f = GridRadialFactor(L, std::sqrt(r2), r2);
  out[0] = L.u0 + x * f;
  out[1] = L.v0 + y * f;
}

// The lens comes from L and the poses from the trials, so L's own pose is ignored. Observations
// are looked up by trial position, so the trials must keep the order of the frame list.
double GridModelError(const LensGridState& st, const LensGridTrial& L, bool curve, int* count) {
  double sum = 0;
  long n = 0;
  for (size_t i = 0; i < st.trials.size(); ++i) {
    const LensGridTrial& P = st.trials[i];
    for (size_t j = 0; j < st.slots.size(); ++j) {
      const double* o = st.Obs(static_cast<int>(i), static_cast<int>(j));
      // Nodes not seen in this frame count neither in the sum nor in n.
      if (!o) continue;
      double x, y;
      Undistorted(L, P, st.slots[j].col, st.slots[j].row, &x, &y);
      const double r2 = x * x + y * y, r = std::sqrt(r2);
      const double f = GridRadialFactor(L, r, r2);
      const double ex = L.u0 + x * f - o[0], ey = L.v0 + y * f - o[1];
      sum += ex * ex + ey * ey;
      ++n;
      if (curve) {
        const double seen = std::hypot(o[0] - L.u0, o[1] - L.v0);
        DebugLog("%lg ERRCURVE %lg %lg %lg %lg\n", r, r * f, seen, seen - r * f, f);
      }
    }
  }
  // The count is of trials, not of points.
  if (count) *count = static_cast<int>(st.trials.size());
  return n ? std::sqrt(sum / n) : std::numeric_limits<double>::quiet_NaN();
}

void PrintGridTrial(const LensGridState& st, LensGridTrial* t, const char* tag) {
  DebugLog("%d: %s %lghpix %lg=k %lg=c %lg=q %lg=p %lg=d2 %lg=d3 %lg=d4 %lg=d5 %lg=d6 %lg=u0 %lg=v0 %lg=xs "
           "%lg=ys %lg=rc  %lg=zo %lg=xg %lg=yg %lg=rx %lg=ry %lg=rz %d=its %d=res\n",
           t->frame, tag, st.ToHpix(t->error), t->k, t->c, t->q, t->p, t->d2, t->d3, t->d4, t->d5, t->d6,
           t->u0 / st.aspect, t->v0, t->xs, t->ys, t->rc, t->zo, t->xg, t->yg, t->rx, t->ry, t->rz, t->its, t->res);
  // Restarts the counts for the next print, which is why the trial is not const.
  t->its = t->res = 0;
}
