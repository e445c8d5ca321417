// √(a² + b²) without the library hypot's cost: the plain formula wherever
// the squares can neither overflow nor lose precision to underflow, the
// library's scaled form elsewhere. Within an ulp or so of std::hypot.
#pragma once

#include <cmath>

inline double FastHypot(double a, double b) {
  const double x = std::fabs(a), y = std::fabs(b);
  const double big = x > y ? x : y;
  // Inside this range both squares and their sum are normal doubles.
  if (big < 1e150 && big > 1e-150) return std::sqrt(x * x + y * y);
  return std::hypot(a, b);
}
