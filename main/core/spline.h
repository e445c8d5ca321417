// Interpolating cubic splines: the natural spline (zero second derivative at
// both ends) with scalar, 2-D, 3-D and slope evaluators, and the closed
// (periodic) spline of closed shapes.
//
// Natural: knots x[0..n−1] strictly increasing, values y[0..n−1] and second
// derivatives y2[0..n−1] from SplineSetup; the caller owns all three. For
// 2-D and 3-D curves y and y2 hold 2 or 3 interleaved doubles per knot, each
// component's y2 made by SplineSetup on that component.
//
// Periodic: knots x[0..n] with x[0] = 0 and x[n] the period; values and
// second derivatives y[0..n−1], y2[0..n−1] (the value at x[n] is y[0]).
//
// Evaluators are O(log n) and allocate nothing; they never extrapolate except
// SplineEvalSlope. Two equal neighbouring knots fail the assertion "h" when an
// evaluation lands between them. All routines are reentrant.
#pragma once

// Fills y2[0..n−1]; n ≤ 2 gives zeros (linear interpolation), n ≤ 0 writes nothing.
void SplineSetup(const double* x, const double* y, int n, double* y2);

// The value at t; the end values outside [x[0], x[n−1]], y[0] for n = 1, 0 for n = 0.
double SplineEval(const double* x, const double* y, const double* y2, int n, double t);
// The value at t in the knot interval [x[lo], x[lo + 1]] that the caller has
// found (an evaluator that indexes its knots); SplineEval's own formula.
double SplineEvalAt(const double* x, const double* y, const double* y2, int lo, double t);

enum SplineSlopeCode {
  kSplineEmpty = -1,   // n = 0: nothing written
  kSplineSingle = 0,   // n = 1: value y[0], slope 0
  kSplineInside = 1,
  kSplineBefore = 2,   // t ≤ x[0]: linear extrapolation with the end slope
  kSplineAfter = 3,    // t ≥ x[n−1]
};
// Value and slope at t; either output may be null. Returns a SplineSlopeCode.
int SplineEvalSlope(const double* x, const double* y, const double* y2, int n, double* value, double* slope,
                    double t);

struct SplinePoint2 {
  double x, y;
};
SplinePoint2 SplineEval2(const double* x, const double* y, const double* y2, int n, double t);
void SplineEval3(double* out, const double* x, const double* y, const double* y2, int n, double t);

// Fills y2[0..n−1] of the closed spline through x[0..n] (n + 1 knots). n = 1
// gives y2[0] = 0. Coincident knots leave y2 all zeros.
void SplineSetupPeriodic(const double* x, const double* y, int n, double* y2);
// The value at t, t taken modulo the period x[n]; y[0] for n = 1 or a period
// that is not positive, 0 for n = 0.
double SplineEvalPeriodic(const double* x, const double* y, const double* y2, int n, double t);
