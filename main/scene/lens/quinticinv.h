// Inversion of the classic radial lens curve f(r) = r (1 + k2 r^2 + k3 r^3 +
// k4 r^4): the usable range of r is found once, f is tabulated over it and a
// natural cubic spline through (f(r), r) answers each query, optionally
// polished by Newton steps on f itself.
//
// QuinticInverse is a plain record; a zero-filled one is a valid empty
// inverse. An owner writes the coefficients and `polish`, calls SetRange,
// then BuildTable once, then Invert any number of times (read-only, from any
// thread).
#pragma once

// c0 + c1 x + ... + c5 x^5. The root counting assumes the derivative of a
// classic curve: c0 = 1, c1 = 0, c5 = 0.
struct QuinticPoly {
  double c[6];

  double Eval(double x) const;
  // An upper bound on the number of roots in (lo, hi), exact when 0 or 1
  // (Descartes' rule on the interval, mapped onto (0, inf)).
  int SignChanges(double lo, double hi) const;
  // The leftmost sub-interval [*outLo, *outHi] of [lo, hi] that holds exactly
  // one root; 0 when none was found.
  int IsolateRoot(double* outLo, double* outHi, double lo, double hi) const;
};

struct QuinticInverse {
  double quadratic = 0;  // k2
  double cubic = 0;      // k3
  double quartic = 0;    // k4
  double tableEnd = 0;   // largest input radius of the table
  double limit = 0;      // largest monotonic input radius, 1e10 when f cannot turn
  double limitSq = 0;    // limit squared, 1e10 when f cannot turn
  double outEnd = 0;     // f(tableEnd)
  double farRatio = 0;   // r / f(r) at the last valid entry: the answer beyond the table
  int bounded = 0;       // some coefficient is negative
  int count = 0;         // valid table entries
  double* outTable = nullptr;     // f(r_i), strictly increasing from 0
  double* inTable = nullptr;      // r_i
  double* splineTable = nullptr;  // second derivatives of r over f(r)
  int polish = 0;                 // refine answers by Newton steps on f
  int tableSize = 0;              // entries allocated in each array

  QuinticInverse() = default;
  // Copies own their tables.
  QuinticInverse(const QuinticInverse& other);
  QuinticInverse& operator=(const QuinticInverse& other);
  ~QuinticInverse();
  // Frees the tables and zero-fills the record.
  void Reset();

  double Curve(double r) const;
  double Slope(double r) const;

  // Chooses the range for an owner that maps input radii up to rNeeded (0:
  // no particular need); returns outEnd.
  double SetRange(double rNeeded);
  // 2000 entries when fine, else 50.
  void BuildTable(int fine);
  // *factor = r / rOut for f(r) = rOut. 1 inside the table; 0 beyond it,
  // with farRatio (or 1 for a table without a usable step).
  int Invert(double* factor, double rOut) const;
};
