// Stand-in: see quinticinv_standin.h.
#include "lens/quinticinv_standin.h"

#include <algorithm>
#include <cmath>

namespace {
// Derivative of Curve: 1 + 3 c2 r^2 + 4 c3 r^3 + 5 c4 r^4. Its sign tells whether the curve still
// rises, and Invert divides by it in its Newton steps.
double Slope(const QuinticInverse& q, double r) {
  const double r2 = r * r;
  return 1 + r2 * (3 * q.c2 + r * (4 * q.c3 + 5 * q.c4 * r));
}
}  // namespace

void QuinticInverse::SetRange(double maxRadius) {
  ideal.clear();
  dist.clear();
  range = std::isfinite(maxRadius) && maxRadius > 0 ? maxRadius : 0;
  // The first radius where the slope stops being positive, to 1e-12.
  constexpr int kSteps = 4000;
  const double step = range / kSteps;
  // Walks outward to the first step whose slope is not positive, then bisects that step. The slope
  // stays positive at lo, so the curve keeps rising up to the new range. With c2 = -1, c3 = c4 = 0
  // and maxRadius 1, the slope 1 - 3 r^2 vanishes near 0.577, which becomes the range.
  for (int i = 1; i <= kSteps; ++i) {
    double hi = i * step;
    if (Slope(*this, hi) > 0) continue;
    double lo = hi - step;
    for (int k = 0; k < 60 && hi - lo > 1e-12; ++k) {
      const double mid = 0.5 * (lo + hi);
      (Slope(*this, mid) > 0 ? lo : hi) = mid;
    }
    range = lo;
    break;
  }
}

void QuinticInverse::BuildTable(bool fine) {
  const int n = fine ? 2000 : 50;
  ideal.resize(n);
  dist.resize(n);
  for (int i = 0; i < n; ++i) {
    // Dividing by n - 1 puts the last sample at the range's end, so SetRange has to run first.
    ideal[i] = range * i / (n - 1);
    dist[i] = Curve(ideal[i]);
  }
}

bool QuinticInverse::Invert(double* factor, double rd) const {
  if (rd == 0) {
    *factor = 1;
    return true;
  }
  const int n = static_cast<int>(dist.size());
  // The negated test also turns away NaN.
  if (n < 2 || !(rd > 0) || rd > dist[n - 1]) {
    *factor = n >= 2 && dist[n - 1] > 0 ? ideal[n - 1] / dist[n - 1] : 1;
    return false;
  }
  // At least 1, so that hi - 1 is a valid index for the interpolation below.
  const int hi = std::max(1, static_cast<int>(std::lower_bound(dist.begin(), dist.end(), rd) - dist.begin()));
  const double span = dist[hi] - dist[hi - 1];
  const double t = span > 0 ? (rd - dist[hi - 1]) / span : 0;
  double r = ideal[hi - 1] + t * (ideal[hi] - ideal[hi - 1]);
  if (polish) {
    for (int it = 0; it < 20; ++it) {
      const double d = rd - Curve(r);
      if (std::fabs(d) < 1e-10) break;
      r += d / Slope(*this, r);
    }
  }
  *factor = r / rd;
  return true;
}
