/*
 * Takes out the displacement each valid sample gained between the centre row's exposure and its
 * own, in one pass over the path.
 */
#include "lens/rollingshutter.h"

#include <cstddef>
#include <vector>

void RemoveRollingShutter(const unsigned char* valid, double* pos, int n, double readout) {
  const double h = readout * 0.5;
  // Without this copy the backward difference at j would read sample j - 1 after its correction.
  const std::vector<double> before(pos, pos + 2 * static_cast<size_t>(n));
  auto at = [&](int j, int c) { return static_cast<float>(before[2 * j + c]); };
  for (int j = 0; j < n; ++j) {
    if (!valid[j]) continue;
    const float x = at(j, 0), y = at(j, 1);
    const bool back = j > 0 && valid[j - 1], fwd = j + 1 < n && valid[j + 1];
    float vx = 0, vy = 0;
    // The upper half of the image looks backward first, the lower forward.
    const int first = y < 0 ? -1 : 1;
    for (int dir : {first, -first}) {
      if (dir < 0 && back) {
        vx = x - at(j - 1, 0), vy = y - at(j - 1, 1);
        break;
      }
      if (dir > 0 && fwd) {
        vx = at(j + 1, 0) - x, vy = at(j + 1, 1) - y;
        break;
      }
    }
    const float svx = static_cast<float>(h * vx), svy = static_cast<float>(h * vy);
    // Solves y = y' + y' * svy for the corrected row y', so y' = y / (1 + svy); y = 0.5 with svy =
    // 0.25 gives oy = 0.1 and y' = 0.4.
    const float ox = static_cast<float>(y * svx / (1.0 + svy));
    const float oy = static_cast<float>(y * svy / (1.0 + svy));
    pos[2 * j] = static_cast<float>(x - ox);
    pos[2 * j + 1] = static_cast<float>(y - oy);
  }
}
