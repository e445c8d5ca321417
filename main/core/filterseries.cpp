// The series smoother: see the header.
#include "core/filterseries.h"

#include <algorithm>
#include <cmath>

void FilterSeries(const double* values, int n, double* out, const double* frequency,
                  const double* strength, double rate) {
  constexpr double kPi = 3.14159265358979323846;
  for (int j = 0; j < n; ++j) {
    const double c = frequency[j], s = strength[j];
    out[j] = values[j];
    if (c == 0 || s == 0) continue;
    // nearbyint rounds ties to even in the process's default rounding mode.
    const double h = std::nearbyint(rate / c + 0.4);
    // Kept in double until bounded by the series: a tiny frequency's
    // half-width does not fit an int, and one that is not a number has none.
    if (!(h >= 1)) continue;
    const int g = static_cast<int>(std::min<double>(h, std::min(j, n - 1 - j)));
    if (g <= 0) continue;
    double sum = values[j], weights = 0.5;
    for (int k = 1; k <= g; ++k) {
      const double w = 0.54 - 0.46 * std::cos(kPi * (g + k) / g);
      sum += w * (values[j - k] + values[j + k]);
      weights += w;
    }
    out[j] = s * (sum * 0.5 / weights) + (1 - s) * values[j];
  }
}
