// Synthetic grids for the rectification tests: a chart of columns x0..x1
// and rows y0..y1 seen through a radial lens (k1, k2 on the normalised
// radius), laid into a RectifyGrid without a scene.
#pragma once

#include <cmath>
#include <functional>
#include <memory>

#include "lens/rectifygrid.h"

struct SynthChart {
  int x0 = -8, x1 = 8, y0 = -4, y1 = 4;
  double spacing = 0.2;  // normalised units per grid cell
  double k1 = 0, k2 = 0;
  int width = 1920, height = 1080;
  double aspect = 16.0 / 9.0;
  // Cells to leave out.
  std::function<bool(int, int)> skip = [](int, int) { return false; };

  void Image(double gx, double gy, double* x, double* y) const {
    const double ux = gx * spacing, uy = gy * spacing, r2 = ux * ux + uy * uy;
    const double f = 1 + k1 * r2 + k2 * r2 * r2;
    *x = ux * f, *y = uy * f;
  }
  std::unique_ptr<RectifyGrid> Make() const {
    auto g = std::make_unique<RectifyGrid>(nullptr, 0, nullptr);
    g->SetSource(width, height, aspect);
    g->plateWidth = g->newPlateWidth = 36;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        if (skip(x, y)) continue;
        double u, v;
        Image(x, y, &u, &v);
        g->AddPoint(x, y, u, v);
      }
    g->BuildMesh();
    return g;
  }
};
