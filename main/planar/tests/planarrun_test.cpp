// The planar run's search set-up: the grid counts and steps from the
// tolerances and the preference steps, the grid bound, the keyed search
// quad's inside test, and the resolution levels and their kernels.
#include "planar/planarrun.h"

#include <gtest/gtest.h>

#include <cmath>

#include "planar/planartrack.h"
#include "planar/tests/planartrackscene.h"
#include "planar/tests/synthetic.h"
#include "prefs/wfprefs.h"
#include "scene/prefids.h"

namespace {

// The grid and level helpers are checked first as plain functions, against tables of worked
// values. The later tests drive a PlanarRun: Init binds it to a scene and tracker, a set-up call
// for one frame then fills its counts, steps and boxes, and only after that do the grid and inside
// queries have something to answer from. The set-up reads tolerances from the tracker and steps
// from the global preferences, so both must be in place before it is called.
constexpr double kDeg = M_PI / 180;

TEST(PlanarGrid, CountsAndSteps) {
  struct Case {
    const char* what;
    PlanarGridAxis axis;
    int count;
    double step;
  };
  // A position search size is a full width, so k is half of it in steps: 0.015 / px / 2 = 3.6,
  // which rounds to 4 and gives 2 * 4 + 1 = 9 points. Rotation and scale tolerances are already
  // half widths: 2 degrees at 1 degree gives 5. Below k = 1.5 the axis shrinks to its centre
  // point; a position axis still keeps its step, while a range axis reports 0.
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
    // The scale row shows the step being refitted: log(1.015) / log(1.005) is about 2.99, so 3
    // steps each side, and dividing the tolerance by 3 puts the last point exactly on it.
    EXPECT_EQ(c.axis.count, c.count) << c.what;
    EXPECT_NEAR(c.axis.step, c.step, 1e-15) << c.what;
  }
}

TEST(PlanarGrid, CoarsensToTheBoundAndKeepsTheExtent) {
  // These counts multiply to about 310 million points.
  PlanarGridAxis axes[4] = {{481, 0.002}, {271, 0.004}, {61, 0.01}, {39, 0.002}};
  double extent[4];
  // Counts are odd, so (count - 1) / 2 steps lie on each side of the centre; the first axis
  // reaches 240 * 0.002 = 0.48.
  for (int i = 0; i < 4; ++i) extent[i] = (axes[i].count - 1) / 2 * axes[i].step;
  PlanarCoarsenGrid(axes);
  double n = 1;
  for (int i = 0; i < 4; ++i) {
    n *= axes[i].count;
    // An even count would leave no grid point on the unmoved start.
    EXPECT_EQ(axes[i].count % 2, 1) << i;
    EXPECT_GE(axes[i].count, 3) << i;
    EXPECT_NEAR((axes[i].count - 1) / 2 * axes[i].step, extent[i], 1e-12) << i;
  }
  EXPECT_LE(n, (double)kPlanarMaxGridPoints);
  // The allowance of 16 amounts to a factor of two on each of the four axes.
  EXPECT_GT(n, kPlanarMaxGridPoints / 16.0) << "coarsened no more than needed";
}

TEST(PlanarLevels, BySmallerSideAndPixelAspect) {
  struct Case {
    int w, h, factor, lw, lh;
  };
  // The factor doubles until the smaller side is at most 200, and sizes round up: 401 halves to
  // 201, still too large, so the factor is 4 and the width 101. Exactly 400 stops at 2.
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
  // The width is 0.65 * k along the coarser direction. For k = 4 that is 2.6; a pixel aspect of 2
  // halves the horizontal width to 1.3, and one of 0.5 halves the vertical width instead.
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
    // The ids from PlnPosStep to PlnSclAllow index saved by their offset, so that range must not
    // outgrow its six entries.
    for (int id = PrefId::PlnPosStep; id <= PrefId::PlnSclAllow; ++id) saved[id - PrefId::PlnPosStep] = PrefDouble(id);
  }
  void TearDown() override {
    // The preferences are global and would carry a test's steps into later tests if they were not
    // put back.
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
    // The largest scale is combined with no turn and with both ends of the rotation range. Corners
    // come back as three values each, hence the stride of 3.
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
  // A fresh run is set up after each preference change.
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
    // The last index is the positive end of every axis, so coarsening must not have pulled it
    // inwards: 30 degrees, a scale of 1 + 0.10, and at most half the search width of 1.0.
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
  // The quad is half open: its top and left edges belong to it, its bottom and right edges do not.
  // A NaN coordinate must count as outside.
  const Case cases[] = {
      {"inside", 0, 0, true},          {"on the top edge", 0, -0.4, true},  {"on the left edge", -0.5, 0, true},
      {"on the bottom edge", 0, 0.4, false}, {"on the right edge", 0.5, 0, false}, {"outside", 0.7, 0, false},
      {"not finite", NAN, 0, false},
  };
  for (const Case& c : cases) {
    // Three corners stay well inside, so the fourth alone decides; one corner outside is enough to
    // reject all four.
    const double corners[12] = {0, 0, 1, 0.1, 0, 1, 0, 0.1, 1, c.x, c.y, 1};
    EXPECT_EQ(run.CornersInSearch(corners, 0), c.inside) << c.what;
  }
  // Homogeneous corners count by their image point.
  const double far[12] = {0, 0, 1, 0.1, 0, 1, 0, 0.1, 1, 0.3, 0.3, 0.5};
  EXPECT_FALSE(run.CornersInSearch(far, 1));
  EXPECT_TRUE(run.CornersInSearch(far, 0));
  PlanarRun unkeyed;
  ASSERT_TRUE(unkeyed.Init(&scene, t));
  // The quad was keyed at frame 11 only and does not carry over to 12, so there even corners far
  // away are accepted.
  ASSERT_TRUE(unkeyed.SetupSearch2D(12));
  const double anywhere[12] = {5, 5, 1, 6, 5, 1, 5, 6, 1, 6, 6, 1};
  EXPECT_TRUE(unkeyed.CornersInSearch(anywhere, 0));
}

TEST_F(PlanarSearch, NothingToTrackFrom) {
  const int t = Planar(0);
  PlanarRun run;
  // Init succeeds on a tracker without corners; it is the set-up that has to report that there is
  // no start.
  ASSERT_TRUE(run.Init(&scene, t));
  EXPECT_FALSE(run.SetupSearch2D(5));
}

}  // namespace

namespace {

// The 3-D set-up's field of view and aspect by motion type, and the search
// region it shows.
class PlanarSearch3D : public PlanarSearch {
 protected:
  // A tracker whose corners at frame 10 are those of the tilted pose
  // (rscale 0.66, recaspect 0.75), tracked there.
  int Tilted(int motion) {
    const int t = Planar(motion);
    double rec[12], uv[8];
    PlanarCornersFromPose(TiltedPose(), rec, uv, 16.0 / 9);
    Vector v[4];
    for (int c = 0; c < 4; ++c) {
      v[c] = Vector{rec[3 * c], rec[3 * c + 1], rec[3 * c + 2]};
      scene.SetPlanarCornerKey(c, t, 10, Point{uv[2 * c], uv[2 * c + 1]});
    }
    // The stored corners are the homogeneous ones, with their depth, while the keys above hold the
    // projected image points.
    scene.PutPlanarCorners(t, 10, v);
    const double nominal[2] = {0.5, 0.5};
    double centre[2];
    PlanarCornersCentre(rec, 1, nominal, centre);
    scene.SetPos2D(t, 10, 15, centre[0], centre[1], true, 0);
    scene.SetSearchSize(t, 10, 0.02, 0.02);
    return t;
  }
  void Fov(int field, int count, double angle, int state) {
    // Entries fill frames 0 to count - 1, so a list of 20 covers frame 11 and a list of 5 ends
    // before it.
    for (int i = 0; i < count; ++i) {
      FOVKey k{angle, state, 0};
      scene.Set(DT_FOVKEY, &k, sizeof k, A_OBJ, cam.row, field, i);
    }
  }
};

TEST_F(PlanarSearch3D, FieldOfViewAndAspectByMotionType) {
  struct Case {
    const char* what;
    int motion;
    int seed, solved;  // list lengths (0 none), flagged
    double rscale, recaspect;
  };
  // The angles written below are full ones, 1.0 and 0.8 radians, and rscale is the tangent of half
  // of each.
  const double seedR = std::tan(0.5), solvedR = std::tan(0.4);
  const Case cases[] = {
      {"perspective keeps the key's", 1, 0, 0, 0.3, 0.9},
      {"perspective takes a flagged solved one", 1, 0, 20, solvedR, 0.9},
      {"known FOV: the seed at the frame", 33, 20, 20, seedR, 0.9},
      {"known FOV: the last seed past the list", 33, 5, 0, seedR, 0.9},
      {"known FOV without a seed: the solved one", 33, 0, 20, solvedR, 0.9},
      {"zoom keeps the starting pose's", 17, 0, 0, 0.66, 0.9},
      {"known aspect: the tracker's", 65, 0, 0, 0.3, 1.25},
  };
  for (const Case& c : cases) {
    // The lists belong to the camera object that all cases share; without emptying them, 20 seeds
    // from one case would still cover frame 11 in the case that wants only 5.
    scene.Delete(scene.GetSafeCount(A_OBJ, cam.row, ObjF::SeedFov), A_OBJ, cam.row, ObjF::SeedFov, 0);
    scene.Delete(scene.GetSafeCount(A_OBJ, cam.row, ObjF::SolvedFov), A_OBJ, cam.row, ObjF::SolvedFov, 0);
    Fov(ObjF::SeedFov, c.seed, 1.0, 2);
    Fov(ObjF::SolvedFov, c.solved, 0.8, 1);
    const int t = Tilted(c.motion);
    // The aspect is set in every case, so the rows expecting 0.9 also show that it is ignored
    // there.
    scene.SetAspect(t, 11, 1.25);
    PlanarRun run;
    ASSERT_TRUE(run.Init(&scene, t));
    // The reference pose is replaced after Init with values unlike the tracked corners' 0.66 and
    // 0.75, so each result reveals its source: 0.3 and 0.9 come from here, 0.66 from the starting
    // corners.
    run.refPose = TiltedPose(0.9);
    run.refPose.rscale = 0.3;
    PlanarPose pose;
    ASSERT_TRUE(run.SetupSearch3D(11, &pose)) << c.what;
    EXPECT_NEAR(pose.rscale, c.rscale, 1e-9) << c.what;
    EXPECT_NEAR(pose.recaspect, c.recaspect, 1e-9) << c.what;
    EXPECT_EQ(run.aspectTol, 0) << c.what;
  }
}

TEST_F(PlanarSearch3D, SearchRegionShown) {
  const int t = Tilted(1);
  double out[8];
  ASSERT_EQ(GetPlanarSearchCorners(&scene, t, 11, out), 1);
  // The box of the search: TL, TR, BL, BR of one rectangle holding the
  // start's corners.
  EXPECT_EQ(out[0], out[4]);
  EXPECT_EQ(out[1], out[3]);
  EXPECT_EQ(out[2], out[6]);
  EXPECT_EQ(out[5], out[7]);
  double uv[8];
  scene.GetPlanarCorners(t, 10, nullptr, nullptr, uv);
  for (int c = 0; c < 4; ++c) {
    // The comparisons are strict because the search adds room around the start on every side; y
    // grows downwards, so out[5] is the bottom.
    EXPECT_LT(out[0], uv[2 * c]);
    EXPECT_GT(out[2], uv[2 * c]);
    EXPECT_LT(out[1], uv[2 * c + 1]);
    EXPECT_GT(out[5], uv[2 * c + 1]);
  }
  const Point keyed[4] = {{-0.6, -0.5}, {0.6, -0.5}, {-0.6, 0.5}, {0.6, 0.5}};
  for (int c = 0; c < 4; ++c) scene.SetPlanarSearchKey(c, t, 12, keyed[c]);
  // With a quad keyed at the frame, the region shown is that quad itself, not a box around the
  // start.
  ASSERT_EQ(GetPlanarSearchCorners(&scene, t, 12, out), 1);
  EXPECT_EQ(out[6], 0.6);
  EXPECT_EQ(out[7], 0.5);
  EXPECT_EQ(GetPlanarSearchCorners(&scene, Planar(0), 12, out), 0) << "nothing to track from";
}

}  // namespace
