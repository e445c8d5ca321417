#include "core/spline.h"

#include <cmath>
#include <vector>

#include "core/base/assert.h"

namespace {

constexpr double kSixth = 0.16666666666666666;

struct Interval {
  int lo, hi;
  double h;
};

// Bisection for x[lo] ≤ t < x[hi] over x[0..last]; callers have handled t
// outside the knots.
Interval FindInterval(const double* x, int last, double t) {
  int lo = 0, hi = last;
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (t < x[mid])
      hi = mid;
    else
      lo = mid;
  }
  double h = x[hi] - x[lo];
  QM_ASSERT(h);
  return {lo, hi, h};
}

// Solves the tridiagonal system (sub a, diagonal b, super c) for r into out;
// false on a zero pivot (coincident knots), out then incomplete.
bool SolveTridiagonal(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& c,
                      const std::vector<double>& r, std::vector<double>& out) {
  int n = static_cast<int>(b.size());
  std::vector<double> gam(n);
  double bet = b[0];
  if (bet == 0.0) return false;
  out[0] = r[0] / bet;
  for (int j = 1; j < n; j++) {
    gam[j] = c[j - 1] / bet;
    bet = b[j] - a[j] * gam[j];
    if (bet == 0.0) return false;
    out[j] = (r[j] - a[j] * out[j - 1]) / bet;
  }
  for (int j = n - 2; j >= 0; j--) out[j] -= gam[j + 1] * out[j + 1];
  return true;
}

}  // namespace

void SplineSetup(const double* x, const double* y, int n, double* y2) {
  if (n <= 0) return;
  if (n <= 2) {
    for (int i = 0; i < n; i++) y2[i] = 0.0;
    return;
  }
  std::vector<double> u(n);
  u[0] = 0.0;
  y2[0] = 0.0;
  for (int i = 1; i <= n - 2; i++) {
    double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    double p = sig * y2[i - 1] + 2;
    y2[i] = (sig - 1) / p;
    double d = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    u[i] = (d * 6 / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
  }
  y2[n - 1] = 0.0;
  for (int k = n - 2; k >= 0; k--) y2[k] = y2[k] * y2[k + 1] + u[k];
}

double SplineEval(const double* x, const double* y, const double* y2, int n, double t) {
  if (n <= 0) return 0.0;
  if (n == 1 || t <= x[0]) return y[0];
  if (t >= x[n - 1]) return y[n - 1];
  return SplineEvalAt(x, y, y2, FindInterval(x, n - 1, t).lo, t);
}

double SplineEvalAt(const double* x, const double* y, const double* y2, int lo, double t) {
  const int hi = lo + 1;
  double h = x[hi] - x[lo];
  double a = (x[hi] - t) / h, b = (t - x[lo]) / h;
  return h * h * ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * kSixth + (a * y[lo] + b * y[hi]);
}

int SplineEvalSlope(const double* x, const double* y, const double* y2, int n, double* value, double* slope,
                    double t) {
  if (n <= 0) return kSplineEmpty;
  if (n == 1) {
    if (value) *value = y[0];
    if (slope) *slope = 0.0;
    return kSplineSingle;
  }
  if (t <= x[0]) {
    double h = x[1] - x[0];
    double s = ((y[1] - y[0]) * 6 - (2 * y2[0] + y2[1]) * (h * h)) / (6 * h);
    if (slope) *slope = s;
    if (value) *value = s * (t - x[0]) + y[0];
    return kSplineBefore;
  }
  if (t >= x[n - 1]) {
    double h = x[n - 1] - x[n - 2];
    double s = ((y[n - 1] - y[n - 2]) * 6 + (2 * y2[n - 1] + y2[n - 2]) * (h * h)) / (6 * h);
    if (slope) *slope = s;
    if (value) *value = s * (t - x[n - 1]) + y[n - 1];
    return kSplineAfter;
  }
  Interval iv = FindInterval(x, n - 1, t);
  double h = iv.h;
  int lo = iv.lo, hi = iv.hi;
  double b = (t - x[lo]) / h, a = 1 - b;
  if (value)
    *value = h * h * ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * kSixth + (a * y[lo] + b * y[hi]);
  if (slope) {
    double d = t - x[lo];
    *slope = ((3 * d * d - h * h) * y2[hi] + ((y[hi] - y[lo]) * 6 + y2[lo] * (-2 * h * h + 6 * h * d - 3 * d * d))) /
             (6 * h);
  }
  return kSplineInside;
}

namespace {

// One component of a multi-component evaluation; stride is 2 or 3.
double EvalComponent(const double* x, const double* y, const double* y2, int stride, int comp, double t,
                     const Interval& iv) {
  double h = iv.h;
  double a = (x[iv.hi] - t) / h, b = (t - x[iv.lo]) / h;
  const int lo = iv.lo * stride + comp, hi = iv.hi * stride + comp;
  return (a * y[lo] + b * y[hi]) + (h * h * kSixth) * ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]);
}

}  // namespace

SplinePoint2 SplineEval2(const double* x, const double* y, const double* y2, int n, double t) {
  if (n <= 0) return {0.0, 0.0};
  if (n == 1 || t <= x[0]) return {y[0], y[1]};
  if (t >= x[n - 1]) return {y[2 * (n - 1)], y[2 * (n - 1) + 1]};
  Interval iv = FindInterval(x, n - 1, t);
  return {EvalComponent(x, y, y2, 2, 0, t, iv), EvalComponent(x, y, y2, 2, 1, t, iv)};
}

void SplineEval3(double* out, const double* x, const double* y, const double* y2, int n, double t) {
  if (n <= 0) {
    out[0] = out[1] = out[2] = 0.0;
    return;
  }
  int knot = -1;
  if (n == 1 || t <= x[0])
    knot = 0;
  else if (t >= x[n - 1])
    knot = n - 1;
  if (knot >= 0) {
    for (int c = 0; c < 3; c++) out[c] = y[3 * knot + c];
    return;
  }
  Interval iv = FindInterval(x, n - 1, t);
  for (int c = 0; c < 3; c++) out[c] = EvalComponent(x, y, y2, 3, c, t, iv);
}

void SplineSetupPeriodic(const double* x, const double* y, int n, double* y2) {
  if (n <= 0) return;
  if (n == 1) {
    y2[0] = 0.0;
    return;
  }
  // Zeros first: a zero pivot ends the solve, and the caller must not be
  // left with unwritten second derivatives.
  for (int i = 0; i < n; i++) y2[i] = 0.0;
  std::vector<double> h(n), a(n), b(n), c(n), r(n);
  for (int i = 0; i < n; i++) h[i] = x[i + 1] - x[i];
  // A coincident pair divides by zero below and would spread not-a-number
  // through the whole cyclic solve; such knots keep the zeros.
  for (int i = 0; i < n; i++)
    if (h[i] == 0.0) return;
  for (int i = 0; i < n; i++) {
    int prev = (i + n - 1) % n, next = (i + 1) % n;
    a[i] = h[prev] / 6;
    b[i] = (h[prev] + h[i]) / 3;
    c[i] = h[i] / 6;
    r[i] = (y[next] - y[i]) / h[i] - (y[i] - y[prev]) / h[prev];
  }
  // Sherman–Morrison: the cyclic corners (both alpha) move into a rank-one
  // correction of a plain tridiagonal system.
  const double alpha = h[n - 1] / 6;
  const double b0 = b[0];
  const double gamma = -b0;
  std::vector<double> bb = b;
  bb[0] = b0 - gamma;
  bb[n - 1] = b[n - 1] + alpha * alpha / b0;
  std::vector<double> z(n), w(n), u(n, 0.0);
  u[0] = gamma;
  u[n - 1] = alpha;
  if (!SolveTridiagonal(a, bb, c, r, z)) return;
  if (!SolveTridiagonal(a, bb, c, u, w)) return;
  double f = -(z[0] - alpha * z[n - 1] / b0) / (1 + w[0] - alpha * w[n - 1] / b0);
  for (int i = 0; i < n; i++) y2[i] = z[i] + f * w[i];
}

double SplineEvalPeriodic(const double* x, const double* y, const double* y2, int n, double t) {
  if (n <= 0) return 0.0;
  const double period = x[n];
  // A negative period would make the wrapping loops below endless.
  if (n == 1 || !(period > 0.0)) return y[0];
  // Far outside (or not finite) the repeated steps would take too long or
  // never end; reduce first. Inside the bound the steps run as they are.
  if (!(t > -1048576.0 * period && t < 1048576.0 * period)) t = std::fmod(t, period);
  while (t < 0) t += period;
  while (t >= period) t -= period;
  Interval iv = FindInterval(x, n, t);
  int lo = iv.lo, hi = iv.hi == n ? 0 : iv.hi;
  double h = iv.h;
  double a = (x[iv.hi] - t) / h, b = (t - x[iv.lo]) / h;
  return h * h * ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * kSixth + (a * y[lo] + b * y[hi]);
}
