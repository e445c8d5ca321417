// Automatic estimation: the grids, the seed-set trim, the failures before
// the search, and on a generated dolly shot the relative pose and field of
// view of the first pair against the truth, alike at 0 and 15 threads.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "phase/leafphase.h"
#include "scene/types/fields.h"
#include "solver/autoseed.h"
#include "solver/crank.h"
#include "solver/partials.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/crankscene.h"
#include "solver/tests/testpools.h"
#include "solver/vrpartials.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;

class RangeView : public LeafPhase {
 public:
  using LeafPhase::LeafPhase;
  int GetSolveBeginAuto(const ObjRef*) override { return beginAuto; }
  int GetSolveEndAuto(const ObjRef*) override { return endAuto; }
  int GetSolveBegin(const ObjRef*) override { return begin; }
  int GetSolveEnd(const ObjRef*) override { return end; }
  void SetSolveBegin(const ObjRef*, int) override {}
  void SetSolveEnd(const ObjRef*, int) override {}
  int GetSolveDirection(const ObjRef*) override { return hint; }
  int GetSlowSure(const ObjRef*) override { return 0; }
  int beginAuto = 0, endAuto = 0, begin = 0, end = 0, hint = 0;
};

TEST(AutoSeedGrid, ConfigurationCountsByHintAndFieldOfViewList) {
  struct Case {
    int hint, slow, vr, fovs, count;
  } cases[] = {
      {2, 0, 0, 1, 49},         // a directed hint, one field of view: 7 x 7
      {0, 0, 0, 8, 18 * 7 * 8}, // Auto: headings 0..340 by 20
      {0, 1, 0, 14, 24 * 9 * 14},
      {1, 1, 1, 1, 13 * 13},    // 360-VR slow-but-sure: 132..228 by 8, -60..60 by 10
  };
  for (const Case& c : cases) {
    double head[3], alt[3];
    AutoSeedHeadingRange(c.hint, c.slow, c.vr, head);
    AutoSeedAltitudeRange(c.slow, c.vr, alt);
    std::vector<double> fovs = AutoSeedFovList(c.slow);
    fovs.resize(c.fovs);
    EXPECT_EQ(static_cast<int>(AutoSeedConfigs(head, alt, fovs, 1).size()), c.count) << c.hint;
  }
  EXPECT_EQ(AutoSeedFovList(1).size(), 14u);
  EXPECT_EQ(AutoSeedFovList(0).size(), 8u);
}

TEST(AutoSeedGrid, VerticalHintsExchangeTheRolesOfYAndZ) {
  AutoSeedContext level, vertical;
  vertical.level = 0;
  AutoSeedConfig k;
  k.head = 90 * kDeg;
  double P[3], Q[3];
  AutoSeedSecondPosition(level, k, P);
  AutoSeedSecondPosition(vertical, k, Q);
  EXPECT_NEAR(P[2], 1, 1e-12);  // backwards
  EXPECT_NEAR(Q[1], 1, 1e-12);  // up
}

// w seeded trackers, all square to the motion: at least 12 and half stay.
TEST(AutoSeedTrim, SeedSetsKeepTwelveAndHalf) {
  struct Case {
    int w, removed;
    int locked;  // the first `locked` trackers carry an axis lock
  } cases[] = {{12, 0, 0}, {20, 8, 0}, {13, 1, 0}, {30, 15, 0}, {20, 5, 15}};
  for (const Case& c : cases) {
    CrankFixture fx;
    const int cam = fx.AddCamera(2);
    AutoSeedContext ctx;
    for (int i = 0; i < c.w; ++i) {
      const double p[3] = {0, std::cos(i * 0.3), std::sin(i * 0.3)};
      const int t = fx.AddTracker(cam, p);
      if (i < c.locked) fx.crank.objTracks[cam]->trk[t]->lockBits = 1;
      ctx.index.push_back(t);
      ctx.far.push_back(0);
    }
    const double P[3] = {1, 0, 0};
    AutoSeedTrimSet(fx.crank.objTracks[cam], ctx, P, 10);
    int removed = 0;
    for (const CrankTracker* t : fx.crank.objTracks[cam]->trk) {
      removed += !t->solved;
      if (t->lockBits) { EXPECT_TRUE(t->solved); }
    }
    EXPECT_EQ(removed, c.removed) << c.w;
  }
}

// A dolly to the right past points at depths 8 to 20, turning towards them,
// 50 degrees across, observations with a little noise.
class AutoSeedTest : public ::testing::Test {
 protected:
  void Build(int ntrk, int nframe = 2, double noise = 3e-4, double baseline = 2.5) {
    cam = fx.AddCamera(nframe, 50);
    fx.crank.phase = &view;
    fx.crank.abortFlag = &fx.stop;
    o()->lensTrack->lensMode = 1;
    for (int j = 0; j < nframe; ++j) {
      const double x = baseline * j / std::max(1, nframe - 1);
      const double eye[3] = {x, -10, 0.1 * x}, at[3] = {0.3 * x, 0, 0};
      fx.SetWorldPose(cam, j, CrankFixture::LookAt(eye, at));
      truthRot[j].assign(o()->rot + 9 * j, o()->rot + 9 * j + 9);
      truthPos[j].assign(o()->pos + 3 * j, o()->pos + 3 * j + 3);
    }
    for (int i = 0; i < ntrk; ++i) {
      const double p[3] = {std::sin(1.7 * i) * 3, -2 + std::fmod(7.3 * i, 12.0),
                           std::cos(2.3 * i) * 2};
      fx.AddTracker(cam, p);
    }
    fx.ProjectAll();
    for (int i = 0; i < ntrk; ++i)
      for (int j = 0; j < nframe; ++j) {
        float* ob = o()->trk[i]->obs + 3 * j;
        ob[0] += static_cast<float>(noise * std::sin(12.9898 * i + 78.233 * j));
        ob[1] += static_cast<float>(noise * std::cos(4.1414 * i + 3.7 * j));
      }
    // Nothing solved yet.
    for (int j = 0; j < nframe; ++j) o()->camValid[j] = 0;
    o()->nActFrm = 0;
    for (CrankTracker* t : o()->trk) t->solved = 0;
    view.begin = 0;
    view.end = nframe - 1;
  }
  void TearDown() override { fx.crank.phase = nullptr; }
  // The unit direction of frame j's camera centre from frame 0's, in frame
  // 0's camera axes.
  void TrueDirection(int j, double T[3]) {
    const double* R1 = truthRot[0].data();
    double d[3];
    for (int r = 0; r < 3; ++r) d[r] = truthPos[j][r] - truthPos[0][r];
    for (int r = 0; r < 3; ++r) T[r] = R1[3 * r] * d[0] + R1[3 * r + 1] * d[1] + R1[3 * r + 2] * d[2];
    const double len = std::hypot(T[0], T[1], T[2]);
    for (int r = 0; r < 3; ++r) T[r] /= len;
  }
  CrankObject* o() { return fx.crank.objTracks[cam]; }
  // The context of the pair (0, last) as the estimation builds it.
  AutoSeedContext Context() {
    AutoSeedContext c;
    c.crank = &fx.crank;
    c.obj = cam;
    c.F = 0;
    c.S = o()->nframe - 1;
    c.aspect = o()->lensTrack->aspect;
    for (int i = 0; i < o()->trk.Count(); ++i) {
      const float* a = o()->trk[i]->obs;
      const float* b = a + 3 * c.S;
      c.uv.insert(c.uv.end(), {a[0], a[1], b[0], b[1]});
      c.far.push_back(0);
      c.index.push_back(i);
    }
    c.pts.assign(3 * c.index.size(), 0);
    return c;
  }

  CrankFixture fx;
  CrankScene s;
  RangeView view{&s.scene};
  int cam = 0;
  std::vector<double> truthRot[8], truthPos[8];
};

TEST_F(AutoSeedTest, AnObjectWithoutTrackersFailsWithTheNoTrackersMessageAlone) {
  Build(0);
  EXPECT_EQ(AutoSeed(&fx.crank, cam), 0);
  ASSERT_EQ(s.lines.size(), 1u);
  EXPECT_EQ(s.lines[0], "Camera1: No trackers, please fix or set its solving mode to Disabled");
}

TEST_F(AutoSeedTest, AFixedPairWithFewerThanFourSharedTrackersFails) {
  Build(8);
  for (int i = 3; i < 8; ++i) fx.Observe(cam, i, 1, 0, 0, 0);
  fx.crank.constrain = 1;
  EXPECT_EQ(AutoSeed(&fx.crank, cam), 0);
  EXPECT_TRUE(s.Printed("Camera1: Can't locate satisfactory initial frames"));
  EXPECT_TRUE(s.Printed("Camera1: Probably your constraints can not be satisfied"));
  EXPECT_FALSE(s.Printed("best fom"));
  for (const CrankTracker* t : o()->trk) EXPECT_FALSE(t->solved);
}

TEST_F(AutoSeedTest, TheSearchFindsTheRelativePoseAndFieldOfViewAtAnyThreadCount) {
  Build(40);
  view.hint = 2;  // right
  double head[3], alt[3];
  AutoSeedHeadingRange(2, 0, 0, head);
  AutoSeedAltitudeRange(0, 0, alt);
  const auto configs = AutoSeedConfigs(head, alt, AutoSeedFovList(0), 1);
  AutoSeedConfig results[2];
  for (int k = 0; k < 2; ++k) {
    UsePool pool(k == 0 ? 0 : 15);
    AutoSeedContext c = Context();
    results[k] = AutoSeedSearch(c, configs);
  }
  const AutoSeedConfig& best = results[0];
  EXPECT_EQ(results[1].fom, best.fom);
  EXPECT_EQ(results[1].head, best.head);
  EXPECT_EQ(results[1].alt, best.alt);
  EXPECT_EQ(results[1].ang[1], best.ang[1]);
  EXPECT_EQ(results[1].focal, best.focal);
  EXPECT_LT(best.fom, 2e-3);
  EXPECT_NEAR(2 * std::atan(1 / best.focal) / kDeg, 50, 1e-9);
  // The truth: camera 2's centre in camera 1's axes, and R2·R1ᵀ.
  const double* R1 = truthRot[0].data();
  const double* R2 = truthRot[1].data();
  double T[3];
  TrueDirection(1, T);
  AutoSeedContext c = Context();
  double P[3];
  AutoSeedSecondPosition(c, best, P);
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(P[r], T[r], 0.01) << r;
  // Rw from the angles against the true relative rotation: compare how
  // both turn the three axes.
  AutoSeedConfig only = best;
  const double ax[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const auto& a : ax) {
    double truth[3] = {0, 0, 0}, r1a[3] = {0, 0, 0};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) r1a[r] += R1[3 * k + r] * a[k];  // R1ᵀ·a
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) truth[r] += R2[3 * r + k] * r1a[k];
    // Rw·a by the configuration's own rotation: project the world axis
    // through a far point of camera 2.
    const double cx = std::cos(only.ang[0]), sx = std::sin(only.ang[0]);
    const double cy = std::cos(only.ang[1]), sy = std::sin(only.ang[1]);
    const double cz = std::cos(only.ang[2]), sz = std::sin(only.ang[2]);
    const double Rz[3] = {cz * a[0] - sz * a[1], sz * a[0] + cz * a[1], a[2]};
    const double Rx[3] = {Rz[0], cx * Rz[1] - sx * Rz[2], sx * Rz[1] + cx * Rz[2]};
    const double Ry[3] = {cy * Rx[0] + sy * Rx[2], Rx[1], -sy * Rx[0] + cy * Rx[2]};
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(Ry[r], truth[r], 0.01);
  }
}

// Longer dollies with hint Auto: the local search from the nearest grid
// configuration must travel the whole valley between heading and turn.
class AutoSeedDollyTest : public AutoSeedTest, public ::testing::WithParamInterface<double> {};

TEST_P(AutoSeedDollyTest, IsFoundFromTheNearestGridConfiguration) {
  Build(40, 2, 3e-4, GetParam());
  double head[3], alt[3];
  AutoSeedHeadingRange(0, 0, 0, head);
  AutoSeedAltitudeRange(0, 0, alt);
  const auto configs = AutoSeedConfigs(head, alt, {50}, 1);
  UsePool pool(15);
  AutoSeedContext c = Context();
  const AutoSeedConfig best = AutoSeedSearch(c, configs);
  double P[3], T[3];
  AutoSeedSecondPosition(c, best, P);
  TrueDirection(1, T);
  EXPECT_GT(P[0] * T[0] + P[1] * T[1] + P[2] * T[2], std::cos(1 * kDeg));
  EXPECT_LT(best.fom, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Baselines, AutoSeedDollyTest, ::testing::Values(3.5, 5.0, 8.0, 12.0));

TEST_F(AutoSeedTest, EstimationSeedsTheSharedTrackersAndTheFirstFrame) {
  Build(30);
  view.hint = 2;
  EXPECT_EQ(AutoSeed(&fx.crank, cam), 1);
  EXPECT_TRUE(s.Printed("Camera1: Using frames 0 and 1 for starters"));
  EXPECT_TRUE(s.Printed("Camera1: Completed point estimation, best fom"));
  int solved = 0;
  for (const CrankTracker* t : o()->trk) solved += t->solved;
  EXPECT_GE(solved, 15);
  EXPECT_EQ(o()->camValid[0], 1);
  EXPECT_EQ(o()->lensTrack->lensValid[0], 1);
  EXPECT_NEAR(2 * std::atan(1 / o()->lensTrack->focal) / kDeg, 50, 1e-9);
  EXPECT_EQ(o()->startSpan, 2);
}

// The same dolly seen by a 360-VR camera: the search scores configurations
// by the relative-pose figure of the rays and finds the move.
TEST_F(AutoSeedTest, A360VrShotIsSearchedOnItsRays) {
  Build(30);
  o()->lensTrack->isVR = 1;
  for (int i = 0; i < o()->trk.Count(); ++i)
    for (int j = 0; j < 2; ++j) {
      ObsFrame fr;
      SetupObsFrame(o(), j, &fr);
      double cv[3], xy[2];
      CameraVector(fr, o()->trk[i], cv);
      VREquirect(cv, xy);
      fx.Observe(cam, i, j, xy[0], xy[1]);
    }
  AutoSeedContext c = Context();
  c.isVR = 1;
  c.PrepareVR();
  double head[3], alt[3];
  AutoSeedHeadingRange(0, 0, 1, head);
  AutoSeedAltitudeRange(0, 1, alt);
  UsePool pool(15);
  const AutoSeedConfig best = AutoSeedSearch(c, AutoSeedConfigs(head, alt, {45}, 1));
  double P[3], T[3];
  AutoSeedSecondPosition(c, best, P);
  TrueDirection(1, T);
  EXPECT_GT(P[0] * T[0] + P[1] * T[1] + P[2] * T[2], std::cos(0.5 * kDeg));
  EXPECT_LT(best.fom, 1e-4);
  // Through the whole estimation: every shared tracker seeded in front.
  EXPECT_EQ(AutoSeed(&fx.crank, cam), 1);
  EXPECT_TRUE(s.Printed("Completed point estimation"));
  int seeded = 0;
  for (const CrankTracker* t : o()->trk) seeded += t->solved;
  EXPECT_GE(seeded, 15);
}

TEST_F(AutoSeedTest, AStoppedSearchSeedsNothing) {
  Build(30);
  view.hint = 2;
  fx.stop = 2;
  const double focal = o()->lensTrack->focal;
  for (int threads : {0, 15}) {
    UsePool pool(threads);
    s.lines.clear();
    EXPECT_EQ(AutoSeed(&fx.crank, cam), 0);
    EXPECT_TRUE(s.Printed("Camera1: Aborted estimation"));
    for (const CrankTracker* t : o()->trk) EXPECT_FALSE(t->solved);
    EXPECT_EQ(o()->camValid[0], 0);
    EXPECT_EQ(o()->lensTrack->focal, focal);
  }
}

}  // namespace
