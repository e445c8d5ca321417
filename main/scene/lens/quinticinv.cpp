/*
 * Finds how far the radial curve keeps rising, tabulates it over that range and answers inverse
 * queries from a spline through the swapped table. SetRange locates the first turning point by
 * counting sign changes of the slope polynomial and refining the root with Newton steps.
 * BuildTable depends on the range SetRange leaves in tableEnd, and Invert on the arrays and count
 * BuildTable leaves. The record owns its three arrays, so copying duplicates them.
 */
#include "scene/lens/quinticinv.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/base/assert.h"
#include "core/spline.h"

namespace {

constexpr double kCannotTurn = 1e10;

// (a + b u)^k as coefficients of u.
void LinearPower(double a, double b, int k, double* out) {
  for (int i = 0; i <= 5; i++) out[i] = 0;
  out[0] = 1;
  for (int p = 0; p < k; p++) {
    // Runs from the top down because out[i - 1] must still belong to the previous power. For (1 +
    // u)^2 the row goes 1, then 1 1, then 1 2 1.
    for (int i = p + 1; i > 0; i--) out[i] = out[i] * a + out[i - 1] * b;
    out[0] *= a;
  }
}

// Newton's iteration on the root of poly (the curve's slope) from x, kept
// inside [lo, hi]; stops early when the step has to shrink below 1e-6.
double SlopeRoot(const QuinticPoly& poly, double x, double lo, double hi) {
  for (int it = 0; it < 20; it++) {
    const double v = poly.Eval(x);
    if (std::fabs(v) < 1e-6) break;
    // Leaves out c[1] and c[5], which are 0 in the slope polynomial SetRange builds.
    const double d = poly.c[2] * 2 * x + poly.c[3] * 3 * x * x + poly.c[4] * 4 * x * x * x;
    if (d == 0) break;
    double step = v / d;
    bool stuck = false;
    // Halving the step, rather than clamping x to the border, keeps the iterate inside the
    // interval that holds the wanted root.
    while (x - step < lo || x - step > hi) {
      step /= 2;
      if (std::fabs(step) < 1e-6) {
        stuck = true;
        break;
      }
    }
    if (stuck) break;
    x -= step;
  }
  return x;
}

}  // namespace

double QuinticPoly::Eval(double x) const {
  return c[0] + x * (c[1] + x * (c[2] + x * (c[3] + x * (c[4] + x * c[5]))));
}

int QuinticPoly::SignChanges(double lo, double hi) const {
  const int d = c[4] != 0 ? 4 : 3;
  // A slope with neither term is at most quadratic; SetRange solves that case in closed form and
  // does not come here.
  if (c[3] == 0 && c[4] == 0) {
    QM_ASSERT(0);
    return 0;
  }
  // (1 + u)^d p((lo + hi u) / (1 + u)) = sum c_k (lo + hi u)^k (1 + u)^(d - k)
  double q[6] = {0, 0, 0, 0, 0, 0};
  // Example: 1 - x^3 on (0, 2) becomes (1 + u)^3 - 8 u^3 = 1 + 3u + 3u^2 - 7u^3. The signs change
  // once, which matches the single root at x = 1.
  for (int k = 0; k <= d; k++) {
    if (c[k] == 0) continue;
    double a[6], b[6];
    LinearPower(lo, hi, k, a);
    LinearPower(1, 1, d - k, b);
    for (int i = 0; i <= k; i++)
      for (int j = 0; j <= d - k; j++) q[i + j] += c[k] * a[i] * b[j];
  }
  int changes = 0, last = 0;
  for (int i = 0; i <= d; i++) {
    const int s = q[i] > 0 ? 1 : q[i] < 0 ? -1 : 0;
    // Descartes' rule skips zero coefficients, so they neither count as a change nor reset the
    // last sign.
    if (s == 0) continue;
    if (last != 0 && s != last) changes++;
    last = s;
  }
  return changes;
}

int QuinticPoly::IsolateRoot(double* outLo, double* outHi, double lo, double hi) const {
  // On a short interval, bounds on the polynomial can rule out a root at once, where the sign
  // count might stay above 1 through many halvings.
  if (hi - lo < 1) {
    const double m = (lo + hi) / 2, w = (hi - lo) / 2;
    // Taylor coefficients about m: a[k] = p^(k)(m) / k!.
    double a[6] = {c[0], c[1], c[2], c[3], c[4], c[5]};
    // Repeated synthetic division shifts the origin to m: x^2 about m = 1 turns 0, 0, 1 into 1, 2,
    // 1.
    for (int k = 0; k < 5; k++)
      for (int i = 4; i >= k; i--) a[i] += m * a[i + 1];
    const double w2 = w * w, w3 = w2 * w, w4 = w3 * w, w5 = w4 * w;
    // Within w of m an odd power takes both signs, so its full magnitude counts against the bound.
    // An even power is never negative, so only a negative coefficient can lower the sum.
    const double lower = a[0] - std::fabs(a[1]) * w + std::fmin(a[2], 0.0) * w2 - std::fabs(a[3]) * w3 +
                         std::fmin(a[4], 0.0) * w4 - std::fabs(a[5]) * w5;
    const double upper = a[0] + std::fabs(a[1]) * w + std::fmax(a[2], 0.0) * w2 + std::fabs(a[3]) * w3 +
                         std::fmax(a[4], 0.0) * w4 + std::fabs(a[5]) * w5;
    if (lower > 0 || upper < 0) return 0;
    // Ends the recursion where the count never settles at 1, as at a double root: a tiny interval,
    // or one whose middle is almost zero, is accepted as it stands.
    if (hi - lo < 1e-4 || std::fabs(a[0]) < 1e-6) {
      *outLo = lo;
      *outHi = hi;
      return 1;
    }
  }
  const double m = (lo + hi) / 2;
  int k = SignChanges(lo, m);
  if (k == 1) {
    *outLo = lo;
    *outHi = m;
    return 1;
  }
  // A count above 1 is only an upper bound, so the left half may turn out empty; the search then
  // goes on to the right half. Trying the left first is what makes the result the leftmost.
  if (k > 1 && IsolateRoot(outLo, outHi, lo, m)) return 1;
  k = SignChanges(m, hi);
  if (k == 1) {
    *outLo = m;
    *outHi = hi;
    return 1;
  }
  if (k > 1) return IsolateRoot(outLo, outHi, m, hi);
  return 0;
}

namespace {
double* CopyTable(const double* from, int n) {
  if (!from) return nullptr;
  double* to = new double[n];
  std::memcpy(to, from, n * sizeof *to);
  return to;
}
}  // namespace

QuinticInverse::QuinticInverse(const QuinticInverse& o)
    : quadratic(o.quadratic), cubic(o.cubic), quartic(o.quartic), tableEnd(o.tableEnd), limit(o.limit),
      limitSq(o.limitSq), outEnd(o.outEnd), farRatio(o.farRatio), bounded(o.bounded), count(o.count),
      outTable(CopyTable(o.outTable, o.tableSize)), inTable(CopyTable(o.inTable, o.tableSize)),
      splineTable(CopyTable(o.splineTable, o.tableSize)), polish(o.polish), tableSize(o.tableSize) {}

QuinticInverse& QuinticInverse::operator=(const QuinticInverse& o) {
  if (this == &o) return *this;
  // The copy is complete before this object changes, so a failed allocation leaves it as it was.
  // After the swaps the local copy holds the old arrays and frees them on return.
  QuinticInverse copy(o);
  std::swap(outTable, copy.outTable);
  std::swap(inTable, copy.inTable);
  std::swap(splineTable, copy.splineTable);
  quadratic = o.quadratic, cubic = o.cubic, quartic = o.quartic, tableEnd = o.tableEnd;
  limit = o.limit, limitSq = o.limitSq, outEnd = o.outEnd, farRatio = o.farRatio;
  bounded = o.bounded, count = o.count, polish = o.polish, tableSize = o.tableSize;
  return *this;
}

QuinticInverse::~QuinticInverse() {
  delete[] outTable;
  delete[] inTable;
  delete[] splineTable;
}

void QuinticInverse::Reset() {
  delete[] outTable;
  delete[] inTable;
  delete[] splineTable;
  // Nulling the pointers keeps the destructor and a later BuildTable from freeing the arrays
  // twice.
  outTable = inTable = splineTable = nullptr;
  quadratic = cubic = quartic = tableEnd = limit = limitSq = outEnd = farRatio = 0;
  bounded = count = polish = tableSize = 0;
}

double QuinticInverse::Curve(double r) const {
  return r * (1 + r * r * (quadratic + r * (cubic + r * quartic)));
}

double QuinticInverse::Slope(double r) const {
  return 1 + r * r * (3 * quadratic + r * (4 * cubic + r * 5 * quartic));
}

double QuinticInverse::SetRange(double rNeeded) {
  // Five percent beyond the need keeps queries at the edge inside the table.
  const double t = rNeeded != 0 ? 1.05 * rNeeded : 10;
  if (!std::isfinite(quadratic) || !std::isfinite(cubic) || !std::isfinite(quartic) || !std::isfinite(t)) {
    // No usable curve: nothing is valid, and the table keeps one entry.
    tableEnd = std::isfinite(t) ? t : 10;
    limit = limitSq = outEnd = 0;
    bounded = 1;
    return outEnd;
  }
  // With no negative coefficient the slope is at least 1 for every r >= 0, so the curve never
  // turns.
  if (quadratic >= 0 && cubic >= 0 && quartic >= 0) {
    tableEnd = t;
    limit = limitSq = kCannotTurn;
    bounded = 0;
    outEnd = Curve(t);
    return outEnd;
  }
  bounded = 1;
  double x;
  if (cubic == 0 && quartic == 0) {
    QM_ASSERT(quadratic < 0.0);
    // Root of 1 + 3 k2 r^2. For k2 = -1/3 the curve turns at r = 1, where it reaches 2/3.
    x = 1 / std::sqrt(-3 * quadratic);
  } else {
    // March outward until both the radius and its image cover t, or to
    // within 5e-5 of the first turning point.
    // A need far beyond any lens (a hostile aspect) would march for ever:
    // the march ends after a million steps.
    double g = 0.1, s = 0.1, v0 = 0, h;
    for (int steps = 0;; steps++) {
      h = g + s;
      const double v = Curve(h);
      // The slope test sees a turn at h itself; the value test also sees one that lies between g
      // and h. Either way the step is halved and tried again from g, the last accepted radius.
      if (v < v0 || Slope(h) < 0) {
        if (s < 5e-5) {
          h = g;
          break;
        }
        s /= 2;
        continue;
      }
      if ((h >= t && v >= t) || steps >= 1000000) break;
      g = h;
      v0 = v;
    }
    const QuinticPoly slope = {{1, 0, 3 * quadratic, 4 * cubic, 5 * quartic, 0}};
    // The march only samples the curve and can pass over a short dip, so the roots up to h are
    // counted again. With none, h itself is the limit.
    const int m = slope.SignChanges(0, h);
    double lo, hi;
    if (m == 1)
      x = SlopeRoot(slope, h / 2, 0, h);
    else if (m >= 2 && slope.IsolateRoot(&lo, &hi, 0, h))
      x = SlopeRoot(slope, (lo + hi) / 2, lo, hi);
    else
      x = h;
  }
  tableEnd = limit = x;
  limitSq = x * x;
  outEnd = Curve(x);
  return outEnd;
}

void QuinticInverse::BuildTable(int fine) {
  const int n = fine ? 2000 : 50;
  // An owner that builds twice keeps no stale arrays.
  delete[] outTable;
  delete[] inTable;
  delete[] splineTable;
  tableSize = n;
  outTable = new double[n];
  inTable = new double[n];
  splineTable = new double[n];
  outTable[0] = inTable[0] = 0;
  // Dividing by n - 1 puts the last entry on tableEnd: 50 entries up to 9.8 lie 0.2 apart.
  const double step = tableEnd / (n - 1);
  count = n;
  for (int i = 1; i < n; i++) {
    const double r = i * step;
    inTable[i] = r;
    outTable[i] = Curve(r);
    // Not increasing (or not finite): the table ends before this entry.
    if (!(std::isfinite(outTable[i]) && outTable[i] > outTable[i - 1])) {
      count = i;
      break;
    }
  }
  farRatio = count >= 2 ? inTable[count - 1] / outTable[count - 1] : 1;
  // The output radius is the spline's abscissa, which is why outTable has to increase strictly.
  SplineSetup(outTable, inTable, count, splineTable);
}

int QuinticInverse::Invert(double* factor, double rOut) const {
  // Zero, negative and NaN radii take this exit, which also keeps the division by rOut below from
  // seeing 0.
  if (!(rOut > 0)) {
    *factor = 1;
    return 1;
  }
  if (count < 2) {
    *factor = 1;
    return 0;
  }
  if (rOut > outTable[count - 1]) {
    *factor = farRatio;
    return 0;
  }
  double r = SplineEval(outTable, inTable, splineTable, count, rOut);
  if (polish) {
    // The step that meets the tolerance is taken too: the answer is then
    // exact to rounding.
    for (int it = 0; it < 20; it++) {
      const double d = rOut - Curve(r);
      r += d / Slope(r);
      // Tested before the range check, so a converged answer that rounding pushes just past the
      // last entry still counts as valid.
      if (std::fabs(d) < 1e-10) break;
      if (r > inTable[count - 1]) {
        *factor = farRatio;
        return 0;
      }
    }
  }
  *factor = r / rOut;
  return 1;
}
