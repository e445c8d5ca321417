/*
 * Collects knots from a script in parallel arrays and evaluates or inverts the curve through them.
 * Add only stores a pair and marks y2 stale. Call runs SetUp before Interpolate or Invert, so the
 * knot order is checked and y2 rebuilt once after a run of additions, not at each one. C++ code
 * that calls the two evaluators directly has to run SetUp first. Invert finds the enclosing knots
 * by binary search, then refines x by evaluating the spline repeatedly.
 */
#include "script/splineinterp.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"
#include "core/spline.h"
#include "script/builtins_pvt.h"
#include "script/geomthings.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

const char kNoMember[] = "Call, but not a function, or no member functions";

}  // namespace

SplineInterpolatorThing::~SplineInterpolatorThing() {
  std::free(xs);
  std::free(ys);
  std::free(y2);
}

TmsRef* SplineInterpolatorThing::Clone() {
  SplineInterpolatorThing* copy = new SplineInterpolatorThing(interp, line);
  // Going through Add gives the copy arrays of its own, so each destructor frees only what its
  // object allocated.
  for (int i = 0; i < count; ++i) copy->Add(xs[i], ys[i]);
  return copy;
}

TmsRef* SplineInterpolatorThing::ObjectAt(int index, int at) {
  if (index < 1 || index > count) {
    Tamsel::ExecError(interp, "point index out of range", at);
    return nullptr;
  }
  const double uv[2] = {xs[index - 1], ys[index - 1]};
  return NewPointThing(interp, uv, at);
}

void SplineInterpolatorThing::Add(double x, double y) {
  if (count == capacity) {
    // Grows by about three eighths plus four: 0, 4, 9, 16. All three arrays share this capacity,
    // so they must be resized together.
    capacity += (capacity * 3 + 32) / 8;
    const size_t bytes = sizeof(double) * static_cast<size_t>(capacity);
    xs = static_cast<double*>(RetryRealloc(xs, bytes));
    ys = static_cast<double*>(RetryRealloc(ys, bytes));
    y2 = static_cast<double*>(RetryRealloc(y2, bytes));
  }
  xs[count] = x;
  ys[count] = y;
  ++count;
  setUp = 0;
}

bool SplineInterpolatorThing::SetUp() {
  if (setUp) return true;
  // Equal or falling knots would divide by their zero or negative widths.
  for (int i = 1; i < count; ++i)
    if (!(xs[i] > xs[i - 1])) return false;
  if (count) SplineSetup(xs, ys, count, y2);
  setUp = 1;
  return true;
}

double SplineInterpolatorThing::Interpolate(double t) { return SplineEval(xs, ys, y2, count, t); }

double SplineInterpolatorThing::Invert(double y) {
  const int n = count;
  if (n == 0) return 0;
  // Only the end values decide the direction. Multiplying by s lets falling data use the same
  // comparisons as rising data: with values 10, 4, 1 and y = 12, s * (12 - 10) is -2, so the first
  // x is returned. A single knot is also answered by these end checks.
  const bool descending = ys[n - 1] < ys[0];
  const double s = descending ? -1 : 1;
  if (s * (y - ys[0]) <= 0) return xs[0];
  if (s * (y - ys[n - 1]) >= 0) return xs[n - 1];
  // The neighbouring knots whose values enclose y, in the data's direction.
  int lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    const double d = s * (ys[mid] - y);
    if (d == 0) return xs[mid];
    if (d < 0) lo = mid;
    else hi = mid;
  }
  // Ridders' method on the bracket, f(x_lo) < 0 < f(x_hi).
  auto f = [&](double t) { return s * (Interpolate(t) - y); };
  double xl = xs[lo], fl = f(xl), xh = xs[hi], fh = f(xh);
  // Starts a full bracket width below xl, so the first estimate cannot pass the convergence test
  // by accident.
  double previous = xl - (xh - xl);
  const double tolerance = (xs[hi] - xs[lo]) * 1e-10;
  double xm = xl;
  for (int pass = 0; pass < 50; ++pass) {
    xm = (xl + xh) / 2;
    const double fm = f(xm);
    const double r = std::sqrt(fm * fm - fl * fh);
    if (r == 0) return xm;
    const double xn = xm + (xm - xl) * (fl >= fh ? fm / r : -fm / r);
    if (std::fabs(xn - previous) < tolerance) return previous;
    previous = xn;
    const double fn = f(xn);
    if (fn == 0) return xn;
    // Each branch keeps the smallest interval among xl, xm, xn and xh that still has a negative
    // value at its left end and a positive one at its right.
    if (xn > xm) {
      if (fn < 0) xl = xn, fl = fn;
      else if (fm < 0) xl = xm, fl = fm, xh = xn, fh = fn;
      else xh = xm, fh = fm;
    } else {
      if (fm < 0) xl = xm, fl = fm;
      else if (fn < 0) xl = xn, fl = fn, xh = xm, fh = fm;
      else xh = xn, fh = fn;
    }
    if (xh - xl < tolerance) return xm;
  }
  return xm;
}

TmsRef* SplineInterpolatorThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (!std::strcmp(name, "Add") && TmsArgsThere(args, 2)) {
    Add(args[0]->ToDouble(), args[1]->ToDouble());
    return nullptr;
  }
  const bool interpolate = !std::strcmp(name, "Interpolate");
  if ((interpolate || !std::strcmp(name, "Invert")) && TmsArgsThere(args, 1)) {
    if (!SetUp()) {
      Tamsel::ExecError(interp, "SplineInterpolator points must be added in increasing order of x", at);
      return nullptr;
    }
    const double v = args[0]->ToDouble();
    return NewDoubleThing(interp, at, interpolate ? Interpolate(v) : Invert(v));
  }
  // A known name whose arguments fail the check also ends here.
  Tamsel::ExecError(interp, kNoMember, at);
  return nullptr;
}

double SplineInterpolatorThing::Compare(TmsRef* other) {
  const auto mine = reinterpret_cast<intptr_t>(this), theirs = reinterpret_cast<intptr_t>(other);
  return static_cast<double>((mine - theirs) / static_cast<intptr_t>(sizeof(SplineInterpolatorThing)));
}
