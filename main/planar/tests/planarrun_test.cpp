// The planar run's search set-up: the grid counts and steps from the
// tolerances and the preference steps, the grid bound, the keyed search
// quad's inside test, and the resolution levels and their kernels.
#include "planar/planarrun.h"

#include <gtest/gtest.h>

#include <cmath>

#include "planar/tests/planartrackscene.h"
#include "prefs/wfprefs.h"
#include "scene/prefids.h"

namespace {

constexpr double kDeg = M_PI / 180;

TEST(PlanarGrid, CountsAndSteps) {
  struct Case {
    const char* what;
    PlanarGridAxis axis;
    int count;
    double step;
  };
  const double px = 4.0 / 1920;
  const Case cases[] = {
      {"search 0.015 at 1920 px: k 3.6", PlanarPositionAxis(0.015, px, 1.5), 9, px},
      {"search 0.006: k 1.44, not searched", PlanarPositionAxis(0.006, px, 1.5), 1, px},
      {"k 2.5 rounds to even", PlanarPositionAxis(5 * px, px, 1.5), 5, px},
      {"rotation 2 deg at 1 deg", PlanarRangeAxis(2 * kDeg, kDeg, 1.5), 5, kDeg},
      {"rotation 1.4 deg: off", PlanarRangeAxis(1.4 * kDeg, kDeg, 1.5), 1, 0},
      {"scale 1.015 at 0.5 %", PlanarRangeAxis(std::log(1.015), std::log(1.005), 1.5), 7, std::log(1.015) / 3},
      {"no tolerance", PlanarRangeAxis(0, kDeg, 1.5), 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.axis.count, c.count) << c.what;
    EXPECT_NEAR(c.axis.step, c.step, 1e-15) << c.what;
  }
}

TEST(PlanarGrid, CoarsensToTheBoundAndKeepsTheExtent) {
  PlanarGridAxis axes[4] = {{481, 0.002}, {271, 0.004}, {61, 0.01}, {39, 0.002}};
  double extent[4];
  for (int i = 0; i < 4; ++i) extent[i] = (axes[i].count - 1) / 2 * axes[i].step;
  PlanarCoarsenGrid(axes);
  double n = 1;
  for (int i = 0; i < 4; ++i) {
    n *= axes[i].count;
    EXPECT_EQ(axes[i].count % 2, 1) << i;
    EXPECT_GE(axes[i].count, 3) << i;
    EXPECT_NEAR((axes[i].count - 1) / 2 * axes[i].step, extent[i], 1e-12) << i;
  }
  EXPECT_LE(n, (double)kPlanarMaxGridPoints);
  EXPECT_GT(n, kPlanarMaxGridPoints / 16.0) << "coarsened no more than needed";
}

TEST(PlanarLevels, BySmallerSideAndPixelAspect) {
  struct Case {
    int w, h, factor, lw, lh;
  };
  for (Case c : {Case{300, 200, 1, 300, 200}, Case{201, 500, 2, 101, 250}, Case{401, 900, 4, 101, 225},
                 Case{400, 400, 2, 200, 200}}) {
    const PlanarLevel l = PlanarLowLevel(c.w, c.h);
    EXPECT_EQ(l.factor, c.factor) << c.w << "x" << c.h;
    EXPECT_EQ(l.w, c.lw) << c.w << "x" << c.h;
    EXPECT_EQ(l.h, c.lh) << c.w << "x" << c.h;
  }
  struct Widths {
    int k;
    double pa, h, v;
  };
  for (Widths c : {Widths{4, 1, 2.6, 2.6}, Widths{2, 1, 1.3, 1.3}, Widths{4, 2, 1.3, 2.6}, Widths{4, 0.5, 2.6, 1.3}}) {
    double h, v;
    PlanarLevelWidths(c.k, c.pa, &h, &v);
    EXPECT_NEAR(h, c.h, 1e-12) << c.k << " " << c.pa;
    EXPECT_NEAR(v, c.v, 1e-12) << c.k << " " << c.pa;
  }
}

class PlanarSearch : public PlanarTrackScene {
 protected:
  void SetUp() override {
    PlanarTrackScene::SetUp();
    shot.width = 1920, shot.height = 1080;
    scene.SetDouble(16.0 / 9, A_SHOT, 0, ShotF::ImageAspect);
    for (int id = PrefId::PlnPosStep; id <= PrefId::PlnSclAllow; ++id) saved[id - PrefId::PlnPosStep] = PrefDouble(id);
  }
  void TearDown() override {
    for (int id = PrefId::PlnPosStep; id <= PrefId::PlnSclAllow; ++id) SetPref(id, saved[id - PrefId::PlnPosStep]);
    PlanarTrackScene::TearDown();
  }
  static void SetPref(int id, double v) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetDouble(id, v);
    TheWFPStore->Accept("Test preference");
  }
  double saved[6];
};

TEST_F(PlanarSearch, SetupFromDefaults) {
  const int t = Rect2D(6, 10, 800, 400, 1100, 640);
  scene.SetDouble(2 * kDeg, A_TRACKER, t, TrkF::PlanarRotTolerance);
  scene.SetDouble(0.015, A_TRACKER, t, TrkF::PlanarScaleTolerance);
  scene.SetSearchSize(t, 10, 0.015, 0.015);
  PlanarRun run;
  ASSERT_TRUE(run.Init(&scene, t));
  ASSERT_TRUE(run.SetupSearch2D(11));
  EXPECT_EQ(run.gridU, 9);
  EXPECT_EQ(run.gridR, 5);
  EXPECT_EQ(run.gridS, 7);
  EXPECT_NEAR(run.stepU, 4.0 / 1920, 1e-15);
  // The target box holds every corner of the scaled and turned start.
  for (double a : {0.0, 2 * kDeg, -2 * kDeg}) {
    double c[12];
    run.MovedCorners(run.searchCentre, 1.015, a, 1, c);
    for (int k = 0; k < 4; ++k) {
      EXPECT_LE(run.targetBox[0], c[3 * k]);
      EXPECT_GE(run.targetBox[2], c[3 * k]);
      EXPECT_LE(run.targetBox[1], c[3 * k + 1]);
      EXPECT_GE(run.targetBox[3], c[3 * k + 1]);
    }
  }
}

// Steps of 0 (the spinners reach it) and the largest tolerances: the grid
// stays finite, its steps positive and its size bounded.
TEST_F(PlanarSearch, ZeroStepsAndWideTolerancesGiveABoundedGrid) {
  const int t = Rect2D(6, 10, 800, 400, 1100, 640);
  scene.SetDouble(30 * kDeg, A_TRACKER, t, TrkF::PlanarRotTolerance);
  scene.SetDouble(0.10, A_TRACKER, t, TrkF::PlanarScaleTolerance);
  scene.SetSearchSize(t, 10, 1.0, 1.0);
  struct Case {
    double pos, scale;
  };
  for (Case c : {Case{0, 0}, Case{0, 0.005}, Case{4, 0}, Case{0.001, 0.00001}}) {
    SetPref(PrefId::PlnPosStep, c.pos);
    SetPref(PrefId::PlnSclStep, c.scale);
    PlanarRun run;
    ASSERT_TRUE(run.Init(&scene, t));
    ASSERT_TRUE(run.SetupSearch2D(11));
    EXPECT_LE(run.GridPoints(), kPlanarMaxGridPoints) << c.pos << " " << c.scale;
    EXPECT_GT(run.GridPoints(), 1) << c.pos << " " << c.scale;
    for (double step : {run.stepU, run.stepV, run.stepR, run.stepS}) {
      EXPECT_TRUE(std::isfinite(step) && step > 0) << c.pos << " " << c.scale << " " << step;
    }
    // The corner grid points stay on the searched extent.
    double du, dv, a, s;
    run.GridPoint(run.GridPoints() - 1, &du, &dv, &a, &s);
    EXPECT_NEAR(a, 30 * kDeg, 1e-9);
    EXPECT_NEAR(s, 1.1, 1e-9);
    EXPECT_LE(du, 0.5 + 1e-12);
  }
}

TEST_F(PlanarSearch, KeyedSearchQuadInsideTest) {
  const int t = Rect2D(0, 10, 800, 400, 1100, 640);
  const Point quad[4] = {{-0.5, -0.4}, {0.5, -0.4}, {-0.5, 0.4}, {0.5, 0.4}};  // TL, TR, BL, BR
  for (int c = 0; c < 4; ++c) scene.SetPlanarSearchKey(c, t, 11, quad[c]);
  PlanarRun run;
  ASSERT_TRUE(run.Init(&scene, t));
  ASSERT_TRUE(run.SetupSearch2D(11));
  EXPECT_EQ(run.hasSearchKey, 1);
  struct Case {
    const char* what;
    double x, y;
    bool inside;
  };
  const Case cases[] = {
      {"inside", 0, 0, true},          {"on the top edge", 0, -0.4, true},  {"on the left edge", -0.5, 0, true},
      {"on the bottom edge", 0, 0.4, false}, {"on the right edge", 0.5, 0, false}, {"outside", 0.7, 0, false},
      {"not finite", NAN, 0, false},
  };
  for (const Case& c : cases) {
    const double corners[12] = {0, 0, 1, 0.1, 0, 1, 0, 0.1, 1, c.x, c.y, 1};
    EXPECT_EQ(run.CornersInSearch(corners, 0), c.inside) << c.what;
  }
  // Homogeneous corners count by their image point.
  const double far[12] = {0, 0, 1, 0.1, 0, 1, 0, 0.1, 1, 0.3, 0.3, 0.5};
  EXPECT_FALSE(run.CornersInSearch(far, 1));
  EXPECT_TRUE(run.CornersInSearch(far, 0));
  PlanarRun unkeyed;
  ASSERT_TRUE(unkeyed.Init(&scene, t));
  ASSERT_TRUE(unkeyed.SetupSearch2D(12));
  const double anywhere[12] = {5, 5, 1, 6, 5, 1, 5, 6, 1, 6, 6, 1};
  EXPECT_TRUE(unkeyed.CornersInSearch(anywhere, 0));
}

TEST_F(PlanarSearch, NothingToTrackFrom) {
  const int t = Planar(0);
  PlanarRun run;
  ASSERT_TRUE(run.Init(&scene, t));
  EXPECT_FALSE(run.SetupSearch2D(5));
}

}  // namespace
