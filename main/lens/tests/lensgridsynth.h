// A tracked flat grid seen through a known lens: frames of a chart of
// cols x rows points, each frame turned a little, projected by the grid
// model and written into a run state as observations.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "lens/lensgrid.h"

struct SynthGrid {
  int cols = 13, rows = 9;       // odd: the centre point is (0, 0)
  int frames = 6;
  double aspect = 16.0 / 9.0;
  int width = 1920, height = 1080;
  LensGridTrial lens;            // k .. rc of the truth
  double panRad = 0.02;          // pose turns per frame (alternating signs)
  SynthGrid() {
    lens.k = -0.05, lens.c = 0.01, lens.u0 = 0.03, lens.v0 = -0.02;
    lens.xs = 0.17, lens.ys = 0.17, lens.rc = 0.0;
  }
  LensGridTrial Pose(int f) const {
    LensGridTrial p = lens;
    const double s = (f % 2 ? 1 : -1) * (1 + f / 2);
    const double m = panRad / 0.02;  // 0: every frame frontal and centred
    p.rx = panRad * s * 0.5, p.ry = panRad * s, p.rz = 0.01 * s * m;
    p.xg = 0.1 * s * m, p.yg = -0.05 * s * m, p.zo = 0;  // one distance
    return p;
  }
  // The state with slots in grid order (cells assigned), every frame
  // observed, trials made.
  void Fill(LensGridState* st) const {
    st->SetAspect(aspect);
    st->width = width, st->height = height;
    st->slots.clear();
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        GridSlot g;
        g.tracker = static_cast<int>(st->slots.size());
        g.col = c - cols / 2, g.row = r - rows / 2;
        st->slots.push_back(g);
      }
    st->minCol = -(cols / 2), st->maxCol = cols / 2, st->minRow = -(rows / 2), st->maxRow = rows / 2;
    st->gridScale = std::sqrt(static_cast<double>(st->slots.size())) / 2;
    const size_t n = st->slots.size();
    st->frames.clear();
    st->valid.assign(n * frames, 1);
    st->pos.assign(2 * n * frames, 0);
    st->trials.clear();
    for (int f = 0; f < frames; ++f) {
      st->frames.push_back(f);
      const LensGridTrial pose = Pose(f);
      for (size_t j = 0; j < n; ++j) GridPredict(lens, pose, st->slots[j].col, st->slots[j].row, &st->pos[2 * (f * n + j)]);
      LensGridTrial t;
      t.index = f, t.frame = f;
      st->trials.push_back(t);
    }
  }
  // Largest difference of r F(r) between two lenses over the image, pixels.
  double CurveErrorPx(const LensGridTrial& a) const {
    double worst = 0;
    const double corner = std::sqrt(aspect * aspect + 1);
    for (double r = 0; r <= corner; r += 0.01) {
      const double d = r * (GridRadialFactor(a, r, r * r) - GridRadialFactor(lens, r, r * r));
      worst = std::max(worst, std::fabs(d));
    }
    return worst * width / (2 * aspect);
  }
};
