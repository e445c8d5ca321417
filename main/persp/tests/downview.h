// A perspective view for mode tests: ten units above the ground looking
// straight down, 90 degrees across a 200 x 100 client, so that ground
// point (x, y, 0) is pixel (99.5 + 10 x, 49.5 - 10 y) at depth 10.
#pragma once

#include <algorithm>

#include "persp/perspect.h"

inline Perspect* NewDownView(QilI* scene) {
  auto* view = new Perspect(nullptr, scene, 13, nullptr);
  const double down[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10};
  std::copy(down, down + 12, view->viewLocation);
  view->fov = 3.14159265358979323846 / 2;
  view->clientWidth = 200, view->clientHeight = 100;
  view->lockObject = -1;
  view->nearClip = 0.1;
  return view;
}
