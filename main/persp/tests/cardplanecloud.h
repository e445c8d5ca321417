// Seeded clouds for the card plane's oracle test and benchmark: points on a
// tilted plane within a quarter of the inlier tolerance, and 30 % outliers
// at least three tolerances off it, seen from a camera.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "persp/cardplane.h"

namespace cardplanecloud {

struct Cloud {
  std::vector<Vector> points;
  std::vector<bool> onPlane;
  Vector camera{0, -3, 12};
  double tolerance = 0;
};

inline Cloud Make(unsigned seed, int count) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  Cloud c;
  // A plane through (0, 0, 0) tilted by seed-dependent angles.
  const double a = 0.3 * u(rng), b = 0.3 * u(rng);
  const Vector n0{std::sin(a), std::sin(b), 1};
  const double len = std::sqrt(n0.x * n0.x + n0.y * n0.y + n0.z * n0.z);
  const Vector n{n0.x / len, n0.y / len, n0.z / len};
  const int outliers = count * 3 / 10;
  std::vector<Vector> along;
  for (int i = 0; i < count; ++i) {
    const double x = 4 * u(rng), y = 4 * u(rng);
    along.push_back({x, y, -(n.x * x + n.y * y) / n.z});
  }
  c.points = along;
  c.onPlane.assign(count, true);
  for (int i = 0; i < outliers; ++i) c.onPlane[i * count / outliers] = false;
  c.tolerance = CardPlaneTolerance(c.points, c.camera, false);
  for (int i = 0; i < count; ++i) {
    const double off = c.onPlane[i] ? 0.25 * c.tolerance * u(rng) : (u(rng) > 0 ? 1 : -1) * c.tolerance * (3 + 40 * std::fabs(u(rng)));
    c.points[i] = {along[i].x + off * n.x, along[i].y + off * n.y, along[i].z + off * n.z};
  }
  // The offsets change the spread a little: the tolerance of the cloud as
  // it is, and outliers still well outside it.
  c.tolerance = CardPlaneTolerance(c.points, c.camera, false);
  return c;
}

}  // namespace cardplanecloud
