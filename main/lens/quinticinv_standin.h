// Stand-in for the lens models' quintic inverter until the lens solver's
// share of the lens subsystem is built. It keeps the contract the maps rely
// on: the inverse of g(r) = r (1 + c2 r^2 + c3 r^3 + c4 r^4) on [0, R],
// where R is the given maximum radius cut back to the curve's first turning
// point, through a table of samples and optional Newton polishing.
#pragma once

#include <vector>

class QuinticInverse {
 public:
  QuinticInverse(double c2, double c3, double c4) : c2(c2), c3(c3), c4(c4) {}

  double Curve(double r) const { return r * (1 + r * r * (c2 + r * (c3 + r * c4))); }
  // The range [0, min(maxRadius, first turning point)]; drops the table.
  void SetRange(double maxRadius);
  // 2000 samples over the range when fine, else 50.
  void BuildTable(bool fine);
  // factor = ideal radius / rd. rd = 0 gives 1 and true; rd < 0 or beyond
  // the table's last distorted radius gives the end factor and false.
  bool Invert(double* factor, double rd) const;

  double c2, c3, c4;
  bool polish = false;  // 20 Newton steps to 1e-10 after the table lookup
  double range = 0;

 private:
  std::vector<double> ideal, dist;  // increasing samples of the curve
};
