// The projection table and the tracker clean-up over a small solved scene.
#include "tracker/cleanup.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include <cmath>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "tracker/coalesce.h"
#include "tracker/projtable.h"
#include "tracker/tests/cleanupscene.h"

namespace {

using ProjectionTableTest = CleanupScene;

// Frame 4 loses its pose before Build, so the table is filled without it. The camera looks down
// -z: X at z = -4 is in front, and the same point at z = +4 is behind. A missing pose, a frame
// outside the shot and a point behind the camera all come back as false, from Project and, for the
// missing pose, from Error too.
TEST_F(ProjectionTableTest, FramesWithoutAPoseProjectBehind) {
  Pose(4, false);
  ProjectionTable table;
  table.Build(&scene, cam, ProjectionTable::kCleanup);
  const double X[3] = {0.5, 0.3, -4};
  double x, y, e;
  EXPECT_FALSE(table.Project(X, 4, false, &x, &y));
  EXPECT_FALSE(table.Error(X, 4, false, 0, 0, &e));
  EXPECT_FALSE(table.Project(X, 11, false, &x, &y));  // outside the shot
  const double behind[3] = {0.5, 0.3, 4};
  EXPECT_FALSE(table.Project(behind, 3, false, &x, &y));
  ASSERT_TRUE(table.Project(X, 3, false, &x, &y));
  double u, v;
  Projected(X, 3, false, &u, &v);
  EXPECT_NEAR(x, u, 1e-12);
  EXPECT_NEAR(y, v, 1e-12);
  // A tolerance of 0 asks for exact equality.
  EXPECT_NEAR(table.halfWidth, kHalfWidth, 0);
}

// With the third argument true, X is taken as a direction, so the camera's position drops out and
// frames 0 and 9 agree. The last projection uses the same X as a place one unit deep, where the
// camera's travel must show.
TEST_F(ProjectionTableTest, AFarPointIgnoresCameraMotion) {
  ProjectionTable table;
  table.Build(&scene, cam, ProjectionTable::kCleanup);
  const double X[3] = {0.1, 0.2, -1};
  double x0, y0, x9, y9;
  ASSERT_TRUE(table.Project(X, 0, true, &x0, &y0));
  ASSERT_TRUE(table.Project(X, 9, true, &x9, &y9));
  EXPECT_NEAR(x0, x9, 1e-12);
  EXPECT_NEAR(y0, y9, 1e-12);
  ASSERT_TRUE(table.Project(X, 9, false, &x9, &y9));
  EXPECT_GT(std::fabs(x9 - x0), 1);  // the near point moved
}

TEST_F(ProjectionTableTest, AnamorphicDistanceChangesOnlyY) {
  ProjectionTable table;
  table.Build(&scene, cam, ProjectionTable::kCleanup);
  const double X[3] = {0.5, 0.3, -4};
  double x, y, xa, ya;
  ASSERT_TRUE(table.Project(X, 2, false, &x, &y));
  // The distance is written straight into the built table, so nothing else differs between the two
  // projections. With z = 4 and a distance of 1, y is divided by 5 where it was divided by 4,
  // while x keeps its divisor.
  table.entries[2].anamorphic = 1;
  ASSERT_TRUE(table.Project(X, 2, false, &xa, &ya));
  EXPECT_EQ(xa, x);
  EXPECT_NEAR(ya, y * 4 / 5, 1e-12);  // p2 / (z + a), z = 4
  table.entries[2].anamorphic = -4;  // z + a = 0: behind
  EXPECT_FALSE(table.Project(X, 2, false, &xa, &ya));
  EXPECT_TRUE(table.Project(X, 2, true, &xa, &ya));  // a far point ignores it
}

TEST_F(ProjectionTableTest, ADistortingLensIsApplied) {
  ProjectionTable table;
  table.Build(&scene, cam, ProjectionTable::kCleanup);
  // The undistorted x and y below are only a valid baseline while the table has no lens of its
  // own.
  ASSERT_TRUE(table.lens.identity);
  LensParams barrel;
  barrel.quadratic = 0.1;
  const double X[3] = {0.5, 0.3, -4};
  double x, y, xd, yd;
  ASSERT_TRUE(table.Project(X, 0, false, &x, &y));
  SolverLensEng::Init(&table.lens, barrel, table.aspect);
  ASSERT_TRUE(table.Project(X, 0, false, &xd, &yd));
  // The radius is measured with x scaled by the aspect, but the factor multiplies the unscaled x
  // and y alike. A squared radius of 0.5 would give k = 1.05.
  const double ax = table.aspect * x, k = 1 + 0.1 * (ax * ax + y * y);
  EXPECT_NEAR(xd, x * k, 1e-12);
  EXPECT_NEAR(yd, y * k, 1e-12);
}

// The camera's own lens: the classic one at frame 0 for every frame, an
// animated advanced one frame by frame.
TEST_F(ProjectionTableTest, TheCamerasLensIsApplied) {
  const double X[3] = {0.5, 0.3, -4};
  ProjectionTable plain;
  // Built before the camera gets a lens, so its projections are the undistorted input that the
  // expected values are made from.
  plain.Build(&scene, cam, ProjectionTable::kCleanup);
  scene.SetDouble(-0.1, A_OBJ, cam.row, ObjF::Distortion);
  scene.SetObjAdvLensType(cam, 1);
  ProjectionTable classic;
  classic.Build(&scene, cam, ProjectionTable::kCleanup);
  // A lens that holds for every frame is kept once in the table's lens member; the per-frame list
  // is filled only for the animated one.
  EXPECT_TRUE(classic.frameLenses.empty());
  scene.SetObjAdvLensType(cam, 2);
  // Keys of 0 at frame 0 and 0.09 at frame 9 give 0.01 a frame in between, for example 0.05 at
  // frame 5.
  scene.SetObjAdvLensParamKey(0, cam, 0, 0);
  scene.SetObjAdvLensParamKey(0, cam, 9, 0.09);
  ProjectionTable animated;
  animated.Build(&scene, cam, ProjectionTable::kCleanup);
  ASSERT_EQ(animated.frameLenses.size(), animated.entries.size());
  for (int f : {0, 5, 9}) {
    SCOPED_TRACE(f);
    double x, y, xc, yc, xa, ya;
    ASSERT_TRUE(plain.Project(X, f, false, &x, &y));
    ASSERT_TRUE(classic.Project(X, f, false, &xc, &yc));
    ASSERT_TRUE(animated.Project(X, f, false, &xa, &ya));
    double want[2];
    // The expected point goes through the same Distort call with the same frame scale, which is
    // why the comparison can be exact.
    classic.lens.Distort(nullptr, x, y, plain.entries[f].scale, want);
    EXPECT_EQ(xc, want[0]);
    EXPECT_EQ(yc, want[1]);
    LensParams atFrame;
    scene.GetObjLens(cam, f, &atFrame);
    EXPECT_NEAR(atFrame.params[0], 0.01 * f, 1e-12);
    SolverLensEng eng;
    SolverLensEng::Init(&eng, atFrame, animated.aspect);
    eng.Distort(nullptr, x, y, plain.entries[f].scale, want);
    EXPECT_EQ(xa, want[0]);
    EXPECT_EQ(ya, want[1]);
  }
}

TEST_F(ProjectionTableTest, SphericalErrorIsTheSineOfTheAngle) {
  scene.SetInt(1, A_SHOT, 0, ShotF::VrMode);
  ProjectionTable table;
  table.Build(&scene, cam, ProjectionTable::kCleanup);
  ASSERT_TRUE(table.spherical);
  const double u = 0.25, v = -0.3;  // longitude 45 degrees, latitude -27
  const double lon = u * M_PI, lat = v * M_PI / 2;
  // The unit direction that (u, v) stands for: longitude 0 looks down -z, and a negative v points
  // up, as y is -sin(lat).
  const double r[3] = {std::cos(lat) * std::sin(lon), -std::sin(lat), -std::cos(lat) * std::cos(lon)};
  const double side[3] = {std::cos(lon), 0, std::sin(lon)};  // at right angles to r
  const struct {
    double dir[3];
    // How far along the direction the point is placed. The error depends on the angle only, so 7
    // and 3 units are as good as any other distance.
    double scale;
    // The full width, 2 * kHalfWidth, spans 2 * pi radians, so a sine of 1 is worth kHalfWidth /
    // pi. The direction along r has a sine of 0, the one at right angles a sine of 1.
    double error;
  } cases[] = {
      {{r[0], r[1], r[2]}, 7, 0},
      {{side[0], side[1], side[2]}, 3, 2 * kHalfWidth / (2 * M_PI)},
  };
  for (const auto& c : cases) {
    // At frame 5 the camera sits at x = 1; the point is placed from there.
    const double X[3] = {CamX(5) + c.scale * c.dir[0], c.scale * c.dir[1], c.scale * c.dir[2]};
    double e = -1;
    ASSERT_TRUE(table.Error(X, 5, false, u, v, &e));
    EXPECT_NEAR(e, c.error, 1e-9);
    Pose(6, false);
  }
  double e = 0;
  // The table has to be built again to take in that frame 6 lost its pose.
  table.Build(&scene, cam, ProjectionTable::kCleanup);
  const double X[3] = {1, 1, 1};
  // Unlike the flat projection, a frame without a pose still returns true here, so a caller has to
  // look at the value, which is not finite.
  EXPECT_TRUE(table.Error(X, 6, false, u, v, &e));  // nothing is behind
  EXPECT_FALSE(std::isfinite(e));
}

// A bin is 1/20 hpix wide. Going down from the top, bins are passed over while their samples fit
// in the allowed share, and the lower edge of the first that does not fit is the threshold. With
// 90 samples in bin 10 and 10 in bin 60, 10 % lets bin 60 pass and gives 0.5; 9 % stops at bin 60
// and gives 3.
TEST(CleanupThreshold, PercentageWalksTheBinsFromTheTop) {
  const struct {
    std::vector<std::pair<int, int>> bins;  // (bin, count)
    double percent;
    double threshold;
  } cases[] = {
      {{{10, 5}, {40, 3}, {100, 1}}, 0, 100 / 20.0},  // 0 %: the largest error's bin
      {{{0, 50}}, 10, 0},                             // everything below one bin
      {{{10, 90}, {60, 10}}, 10, 10 / 20.0},          // 10 of 100 allowed
      {{{10, 90}, {60, 10}}, 9, 60 / 20.0},
      {{{10, 90}, {399, 10}}, 100, 0},                // nothing exceeds: 0
      {{}, 5, 0},
  };
  for (const auto& c : cases) {
    std::vector<int> bins(kCleanupBins, 0);
    for (auto [b, n] : c.bins) bins[b] = n;
    EXPECT_DOUBLE_EQ(CleanupState::PercentageThreshold(bins, c.percent), c.threshold);
  }
}

using CleanupTest = CleanupScene;

constexpr double kNear[3] = {0.5, 0.3, -4};

// Three of the ten frames are 5 hpix off. Only the seven good ones count towards the minimum
// length, so a minimum of 7 is still met and 8 is not.
TEST_F(CleanupTest, ThreeBadFramesOfTenMakeAHighErrorTracker) {
  const int t = Solved(kNear, 0, 9, 3, 5);
  const struct {
    int minFrames;
    bool shortLived;
  } cases[] = {{6, false}, {7, false}, {8, true}};
  for (const auto& c : cases) {
    CleanupState state(&scene);
    state.params.minFrames = c.minFrames;
    state.Analyse(cam.row);
    EXPECT_EQ(state.results.badFrames, 3);
    EXPECT_EQ(state.results.samples, 10);
    ASSERT_EQ(state.results.highList, std::vector<int>{t});
    EXPECT_EQ(state.results.withBad, std::vector<int>{t});
    EXPECT_EQ(state.results.shortLived, c.shortLived ? 1 : 0) << c.minFrames;
  }
}

TEST_F(CleanupTest, BehindAndEmptyTrackers) {
  // Without poses on 7 and 8, a tracker that lives on just these two frames is never in front of
  // the camera.
  Pose(7, false), Pose(8, false);
  const int behind = Solved(kNear, 7, 8);
  const int empty = Solved(kNear, 0, -1);
  const int unsolved = Solved(kNear);
  scene.SetInt(0, A_TRACKER, unsolved, TrkF::SolveState);
  CleanupState state(&scene);
  // With a minimum of 1, only a tracker with no valid frame at all can be short-lived.
  state.params.minFrames = 1;
  state.Analyse(cam.row);
  EXPECT_EQ(state.results.unsolved, 1);
  EXPECT_EQ(state.results.behind, 1);
  // Both kinds share one list, the unsolved tracker first although it was created last.
  std::vector<int> expected{unsolved, behind};
  EXPECT_EQ(state.results.unsolvedList, expected);
  EXPECT_EQ(state.results.badFrames, 0);
  // Frames behind the camera are valid frames: only the empty one is
  // short-lived.
  EXPECT_EQ(state.results.shortList, std::vector<int>{empty});
}

TEST_F(CleanupTest, FarTrackersAreNeverFarish) {
  // So deep that the camera's travel hardly shifts it, yet solved as an ordinary point. The next
  // one, solved as a direction, shows no shift either but is far already.
  const double distant[3] = {0.5, 0.3, -4e5};
  const double direction[3] = {0.1, 0.2, -1};
  const int farish = Solved(distant);
  Solved(direction, 0, 9, 0, 0, true);
  Solved(kNear);
  CleanupState state(&scene);
  // The errors here are practically 0, and a percentage would then give a threshold of 0 that
  // counts good samples as bad.
  state.params.fixes &= ~kFixPercentage;
  state.Analyse(cam.row);
  EXPECT_EQ(state.results.farishList, std::vector<int>{farish});
  EXPECT_EQ(state.results.badFrames, 0);
}

TEST_F(CleanupTest, ReportLinesAndOneDeletionPerTracker) {
  const int both = Solved(kNear, 0, 3, 2, 5);  // 4 frames, 2 bad: short-lived and high-error
  Solved(kNear);
  const int keep = Solved(kNear);
  scene.SetDouble(1e-6, A_TRACKER, keep, TrkF::Error);  // marks the row
  CleanupState state(&scene);
  state.params.fixes = kFixShortLived | kFixHighError | kFixUnsolved | kFixFarish | kFixBadFrames | kFixClearBlips;
  state.Analyse(cam.row);
  EXPECT_EQ(state.results.shortList, std::vector<int>{both});
  EXPECT_EQ(state.results.highList, std::vector<int>{both});
  Str report;
  // The report is written from the results of Analyse, before ApplyFixes has changed the scene.
  // The 8.3 % is 2 bad frames out of 4 + 10 + 10 samples.
  state.FormatReport(&report);
  EXPECT_STREQ(report.Text(),
               "Deleted 0 unsolved/behind trackers\n"
               "Deleted 1 short-lived trackers\n"
               "Deleted 1 high-error trackers\n"
               "Deleted 0 far-ish trackers\n"
               "Deleted 2 bad frames (8.3%)\n"
               "Blips cleared (can't Peel or Add Many after this)\n");
  scene.AddBlip(0, 3, Blip{});
  ASSERT_GT(scene.GetCount(A_BLIP, 0), 0);
  state.ApplyFixes();
  // The tracker stands in two lists but takes only one row with it; a second deletion would remove
  // a good tracker. The marked row is then found at index 1.
  EXPECT_EQ(scene.TrackerCount(), 2);
  EXPECT_EQ(scene.GetDouble(A_TRACKER, 1, TrkF::Error), 1e-6);
  EXPECT_EQ(scene.GetSafeType(A_BLIP, 0), DT_NOD);
  EXPECT_EQ(scene.GetCount(A_BLIP, 0), 0);

  // 0 %: the threshold is the lower edge of the largest error's bin.
  Solved(kNear, 0, 9, 1, 3.02);
  // An error of 3.02 falls in bin 60, whose lower edge is 3.00. Only the chosen fixes get a line,
  // and kFixMakeFar changes the wording of the far-ish one.
  CleanupState pct(&scene);
  pct.params.fixes = kFixFarish | kFixMakeFar | kFixBadFrames | kFixPercentage;
  pct.params.badFrameThres = 0;
  pct.Analyse(cam.row);
  report.Empty();
  pct.FormatReport(&report);
  EXPECT_STREQ(report.Text(), "Made 0 far-ish trackers far\nDeleted 1 bad frames (@3.00hpix)\n");
}

TEST_F(CleanupTest, BadFramesAreDisabledOrCleared) {
  const int t = Solved(kNear, 0, 9);
  scene.SetInt(1, A_TRACKER, t, TrkF::IsDone);
  const struct {
    int frame;
    bool disable;
    std::vector<int> enabledAfter;  // frames 7, 8, 9
    int flags;
  } cases[] = {
      {8, true, {1, 0, 1}, 1},
      {9, true, {1, 1, 0}, 1},
      {8, false, {1, 1, 1}, 3},
  };
  for (const auto& c : cases) {
    CleanupState state(&scene);
    // Analyse is not run, so what it would have found is filled in by hand: the solved path, the
    // frame range and the list of (tracker, frame) pairs.
    state.solvedPath = true;
    state.start = 0, state.stop = 9;
    state.results.badList = {{t, c.frame}};
    // The done flag is off while the case is set up and on again before the fix, which has to work
    // on a done tracker and leave the flag at 1.
    scene.SetInt(0, A_TRACKER, t, TrkF::IsDone);
    for (int f = 7; f <= 9; ++f) scene.SetEnable(t, f, true);
    scene.SetKey(t, c.frame, 0.1, 0.2, true);
    scene.SetPos2D(t, c.frame, 15, 0.1, 0.2, true, 0.5);
    ASSERT_GE(scene.FindKey(t, c.frame), 0);
    scene.SetInt(1, A_TRACKER, t, TrkF::IsDone);
    state.FixBadFrames(c.disable);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(scene.IsEnabled(t, 7 + i), c.enabledAfter[i] != 0) << c.frame;
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::IsDone), 1);
    TrackerHist r;
    scene.Get(DT_TRACKERHIST, &r, sizeof r, A_TRACKER, t, TrkF::Track, c.frame);
    // Disabling leaves 1 in the low four bits and switches the tracker on again at the next frame,
    // if the range has one. Clearing leaves 3 and the enable track as it was. The position stays
    // in both cases.
    EXPECT_EQ(r.flags & 15, c.flags);
    EXPECT_FLOAT_EQ(r.u, 0.1f);
    EXPECT_LT(scene.FindKey(t, c.frame), 0);  // the hand key went
  }
}

TEST_F(CleanupTest, AutomaticCleanupKeepsAnExcellentSolve) {
  for (int i = 0; i < 5; ++i) Solved(kNear);
  CleanupParams p;
  p.fixes = kFixPercentage | kFixBadFrames | kFixShortLived | kFixHighError | kFixUnsolved;
  p.badFrameThres = 2;
  // AutoCleanupTrackers is given no parameters, so they have to be in the scene before the call.
  p.SaveToScene(&scene);
  Str report;
  AutoCleanupTrackers(&scene, cam.row, &report);
  EXPECT_EQ(scene.TrackerCount(), 5);
  EXPECT_STREQ(report.Text(),
               "No trackers cleaned up: every error is below 0.05 hpix, so the percentage threshold is 0\n");

  // With real errors the automatic clean-up fixes.
  Solved(kNear, 0, 9, 5, 8);
  report.Empty();
  AutoCleanupTrackers(&scene, cam.row, &report);
  EXPECT_EQ(scene.TrackerCount(), 5);
  EXPECT_NE(std::string(report.Text()).find("Deleted 1 high-error trackers\n"), std::string::npos);
}

TEST_F(CleanupTest, SwitchingModesCarriesTheThresholdOver) {
  // 1000 samples, 37 of them 5.02 hpix off.
  for (int i = 0; i < 100; ++i) {
    const double X[3] = {0.01 * (i % 10), 0.01 * (i / 10), -4};
    Solved(X, 0, 9, i < 37 ? 1 : 0, 5.02);
  }
  CleanupState state(&scene);
  // Analyse has not been called, so the object is set by hand; the switch does the counting
  // itself.
  state.object = cam.row;
  state.params.fixes &= ~kFixPercentage;
  state.params.badFrameThres = 2;
  state.SwitchToPercentage();
  EXPECT_EQ(state.results.samples, 1000);
  EXPECT_TRUE(state.params.fixes & kFixPercentage);
  EXPECT_NEAR(state.params.badFrameThres, 3.7, 1e-12);
  state.SwitchToPercentage();  // already in force
  EXPECT_NEAR(state.params.badFrameThres, 3.7, 1e-12);
  state.params.badFrameThres = 3;  // 30 allowed: the 5-hpix bin's lower edge
  state.SwitchToHpix();
  EXPECT_FALSE(state.params.fixes & kFixPercentage);
  EXPECT_NEAR(state.params.badFrameThres, 5, 1e-12);
}

ParallelPool* EightThreads() {
  static ParallelPool* pool = [] {  // its workers outlive every test
    auto* p = new ParallelPool;
    ParallelPool::Init(p, 8);
    return p;
  }();
  return pool;
}

// Pool threads may add their finds in any order, so the lists are compared sorted.
std::vector<int> Sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(CleanupTest, ThePoolGivesTheSerialResults) {
  // Length, position, number of bad frames and error all vary. For i = 7 the tracker runs over
  // frames 3 to 8 with two of them 4.9 hpix off.
  for (int i = 0; i < 40; ++i) {
    const double X[3] = {0.05 * (i % 7) - 0.2, 0.03 * (i % 5), -3 - 0.1 * i};
    Solved(X, i % 4, 9 - i % 3, i % 5, 0.7 * i);
  }
  ParallelPool* saved = ThePool;
  auto run = [&](ParallelPool* pool) {
    ThePool = pool;
    CleanupState state(&scene);
    state.Analyse(cam.row);
    CoalesceState near(&scene, cam.row);
    near.settings.thres = 0.01;
    // All these trackers share frames 3 to 7, so pairs that overlap in time have to be let in.
    near.settings.nonoverlap_only = 0;
    near.Analyse();
    // The saved pool goes back before the return, so neither the next run nor a later test
    // inherits this one.
    ThePool = saved;
    return std::make_pair(state.results, near.pairs.size());
  };
  const auto [one, pairsOne] = run(nullptr);
  const auto [many, pairsMany] = run(EightThreads());
  // Without bad frames, and without pairs further down, two empty results would agree and prove
  // nothing.
  EXPECT_GT(one.badFrames, 0);
  EXPECT_EQ(many.threshold, one.threshold);
  EXPECT_EQ(many.samples, one.samples);
  EXPECT_EQ(many.badList.size(), one.badList.size());
  EXPECT_EQ(Sorted(many.withBad), Sorted(one.withBad));
  EXPECT_EQ(Sorted(many.highList), Sorted(one.highList));
  EXPECT_EQ(Sorted(many.shortList), Sorted(one.shortList));
  EXPECT_EQ(Sorted(many.farishList), Sorted(one.farishList));
  EXPECT_GT(pairsOne, 0u);
  EXPECT_EQ(pairsMany, pairsOne);
}

}  // namespace
