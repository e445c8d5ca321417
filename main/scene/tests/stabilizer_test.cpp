// The stabiliser's paths: a measured pan that keeps growing past ±π, the
// reference path's inversion, pegging and filtering, and the angle rule.
#include "scene/stabilizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class StabilizerTest : public ::testing::Test {
protected:
  StabilizerTest() : scene(1) {}
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;
  }
  void TearDown() override { scene.mondoDepth--; }
  void SetRange(int start, int stop) {
    scene.SetInt(start, A_SHOT, 0, ShotF::Start);
    scene.SetInt(stop, A_SHOT, 0, ShotF::Stop);
    scene.SetInt(stop + 1, A_SHOT, 0, ShotF::FrameCount);
  }
  Vector PathAt(int field, int f) {
    Vector v;
    scene.Get(DT_VECTOR, &v, sizeof v, A_SHOT, 0, field, f);
    return v;
  }
  QilI scene;
  ObjRef cam;
};

TEST_F(StabilizerTest, ASlowVrPanKeepsGrowingPastHalfATurn) {
  const int frames = 40, trackers = 12;
  const double step = 10 * kPi / 180;
  SetRange(0, frames - 1);
  scene.SetInt(1, A_SHOT, 0, ShotF::VrMode);
  scene.SetDouble(2.0, A_SHOT, 0, ShotF::PaddedAspect);
  for (int t = 0; t < trackers; ++t) {
    scene.NewNodeTab(A_TRACKER, t);
    scene.SetInt(cam.row, A_TRACKER, t, TrkF::Owner);
    scene.SetInt(0, A_TRACKER, t, TrkF::Selected);
    TrackerHist def{0, 0, 0, 0};
    scene.NewList(DT_TRACKERHIST, &def, sizeof def, A_TRACKER, t, TrkF::Track);
    const uint32_t onFromStart = kEnableOn;  // enabled from frame 0 on
    scene.NewList(DT_ENABLE, &onFromStart, 4, A_TRACKER, t, TrkF::Enable);
    scene.Set(DT_ENABLE, &onFromStart, 4, A_TRACKER, t, TrkF::Enable, 0);
    scene.SetInt(t, A_OBJ, cam.row, ObjF::Trackers, t);
    for (int f = 0; f < frames; ++f) {
      // Seen at longitude lon0 - pan; one tracker hidden per frame, so the
      // set changes and the reference follows the previous frame.
      double lon = std::remainder(t * kPi / 6 - f * step, 2 * kPi);
      TrackerHist h{f % trackers == t ? 0 : 7, static_cast<float>(lon / kPi), 0.0f, 1.0f};
      scene.Set(DT_TRACKERHIST, &h, sizeof h, A_TRACKER, t, TrkF::Track, f);
    }
  }
  MakeStabilizeActual(&scene, 0);
  ASSERT_EQ(scene.GetCount(A_SHOT, 0, ShotF::StabilizeActual), frames);
  for (int f : {0, 10, 17, 19, 30, 39}) {
    Vector a = PathAt(ShotF::StabilizeActual, f);
    EXPECT_NEAR(a.x, f * step, 1e-3) << f;
    EXPECT_NEAR(a.y, 0.0, 1e-3) << f;
    EXPECT_NEAR(a.z, 0.0, 1e-3) << f;
  }
  // Mode 0: the reference is the inverse, unwrapped the same way.
  Vector r = PathAt(ShotF::StabilizeReference, 39);
  EXPECT_NEAR(r.x, -39 * step, 1e-3);
}

TEST_F(StabilizerTest, PeggingAFieldShotKeepsOneValuePerParity) {
  SetRange(0, 5);
  scene.SetInt(1, A_SHOT, 0, ShotF::Interlace);
  scene.SetInt(0x01 | 0x20, A_SHOT, 0, ShotF::StabilizeMode);
  Tab<Vector> actual;
  for (int f = 0; f <= 5; ++f) actual.Append(Vector{0.1 * f, 0.01 * f, 0});
  PutShotStabPath(&scene, 0, 0, actual, 0, 5);
  UpdateShotStabilizer(&scene, 0);
  for (int f = 0; f <= 5; ++f) {
    Vector r = PathAt(ShotF::StabilizeReference, f);
    EXPECT_DOUBLE_EQ(r.x, f % 2 ? 0.1 : 0.0) << f;  // stored angles, not inverted
    EXPECT_DOUBLE_EQ(r.y, f % 2 ? 0.01 : 0.0) << f;
  }
}

TEST(StabPathFilterTest, WindowsKeepConstantsAndLinesAndShrinkForShortSequences) {
  StabPathFilter filter;
  filter.rate = 24;
  Tab<double> flat, line, out;
  for (int i = 0; i < 200; ++i) {
    flat.Append(0.7);
    line.Append(0.01 * i);
  }
  filter.FilterConstant(flat, &out, 2.0);
  for (int i = 0; i < 200; ++i) ASSERT_DOUBLE_EQ(out[i], 0.7) << i;
  filter.FilterConstant(line, &out, 2.0);  // Blackman, 37 taps
  for (int i = 40; i < 160; ++i) ASSERT_NEAR(out[i], 0.01 * i, 1e-12) << i;
  EXPECT_GT(out[0], 0.0);  // the cut window is renormalised at the ends
  // A very low frequency: the window is the whole (odd) sequence.
  Tab<double> shortLine, shortOut;
  for (int i = 0; i < 5; ++i) shortLine.Append(i);
  filter.FilterConstant(shortLine, &shortOut, 0.001);
  EXPECT_NEAR(shortOut[2], 2.0, 1e-12);
  EXPECT_NE(shortOut[0], 0.0);
  // One sample: unchanged.
  Tab<double> one, oneOut;
  one.Append(3.0);
  filter.FilterConstant(one, &oneOut, 1.0);
  EXPECT_EQ(oneOut[0], 3.0);
  // Per-sample frequencies keep a constant constant too.
  Tab<double> freq;
  for (int i = 0; i < 200; ++i) freq.Append(i < 100 ? 1.0 : 4.0);
  filter.FilterVariable(flat, freq, &out);
  for (int i = 0; i < 200; ++i) ASSERT_NEAR(out[i], 0.7, 1e-12) << i;
}

TEST(StabAnglesTest, RotationMatrixAnglesRoundTrip) {
  const double cases[][3] = {{0.3, -0.2, 0.1}, {-2.5, 0.4, 3.0}, {1.0, 0.0, 0.0}};
  for (const auto& c : cases) {
    double p = c[0], t = c[1], r = c[2];
    // R = Ry(p) Rx(t) Rz(r), rows; stored column by column and scaled by 2.
    double cp = std::cos(p), sp = std::sin(p), ct = std::cos(t), st = std::sin(t), cr = std::cos(r), sr = std::sin(r);
    double R[3][3] = {{cp * cr + sp * st * sr, -cp * sr + sp * st * cr, sp * ct},
                      {ct * sr, ct * cr, -st},
                      {-sp * cr + cp * st * sr, sp * sr + cp * st * cr, cp * ct}};
    double m[9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[j * 3 + i] = 2 * R[i][j];
    Vector out;
    double scale = 0;
    EXPECT_NEAR(RotationToPanTiltRoll(m, &out, &scale), 2.0, 1e-12);
    EXPECT_NEAR(out.x, p, 1e-12);
    EXPECT_NEAR(out.y, t, 1e-12);
    EXPECT_NEAR(out.z, r, 1e-12);
  }
}

// --- the perspective measurement ---

class PerspectiveStabTest : public StabilizerTest {
protected:
  void SetUp() override {
    StabilizerTest::SetUp();
    scene.InitShotStabilizer(0, true);
    scene.SetDouble(1.5, A_SHOT, 0, ShotF::PaddedAspect);
  }
  // A tracker of the camera seen at (u, v) on the frames given, none elsewhere.
  void AddTracker(bool selected, const std::vector<std::pair<int, Point>>& seen) {
    int t = scene.GetSafeCount(A_TRACKER);
    scene.NewNodeTab(A_TRACKER, t);
    scene.SetInt(cam.row, A_TRACKER, t, TrkF::Owner);
    scene.SetInt(selected, A_TRACKER, t, TrkF::Selected);
    TrackerHist def{0, 0, 0, 0};
    scene.NewList(DT_TRACKERHIST, &def, sizeof def, A_TRACKER, t, TrkF::Track);
    const uint32_t onFromStart = kEnableOn;  // enabled from frame 0 on
    scene.NewList(DT_ENABLE, &onFromStart, 4, A_TRACKER, t, TrkF::Enable);
    scene.Set(DT_ENABLE, &onFromStart, 4, A_TRACKER, t, TrkF::Enable, 0);
    scene.SetInt(t, A_OBJ, cam.row, ObjF::Trackers, t);
    for (const auto& [f, p] : seen) {
      TrackerHist h{7, static_cast<float>(p.x), static_cast<float>(p.y), 1.0f};
      scene.Set(DT_TRACKERHIST, &h, sizeof h, A_TRACKER, t, TrkF::Track, f);
    }
  }
  // Pan of the view direction through (u, 0).
  double PanOf(double u) { return std::atan2(-u, 1 / std::tan(GetShotStabFOV(&scene, 0, 0) / 2)); }
};

TEST_F(PerspectiveStabTest, TrackersWithoutPositionsGiveAZeroPath) {
  SetRange(2, 5);
  AddTracker(false, {});
  AddTracker(false, {});
  MakeStabilizeActual(&scene, 0);
  ASSERT_EQ(scene.GetCount(A_SHOT, 0, ShotF::StabilizeActual), 6);
  ASSERT_EQ(scene.GetCount(A_SHOT, 0, ShotF::StabilizeReference), 6);
  for (int f = 0; f <= 5; ++f) {
    Vector a = PathAt(ShotF::StabilizeActual, f), r = PathAt(ShotF::StabilizeReference, f);
    EXPECT_EQ(a.x, 0.0);
    EXPECT_EQ(a.y, 0.0);
    EXPECT_EQ(a.z, 0.0);
    EXPECT_EQ(r.x, 0.0);
  }
}

TEST_F(PerspectiveStabTest, ASelectionPointsTheFirstFrameAtItsMeanDirection) {
  struct Case {
    bool selected;
    double u, v;
  };
  for (Case c : {Case{false, 0.5, 0.3}, Case{true, 0.5, 0.0}, Case{true, -0.2, 0.3}}) {
    SCOPED_TRACE(::testing::Message() << c.selected << " " << c.u << "," << c.v);
    SetRange(3, 3);
    AddTracker(c.selected, {{3, Point{c.u, c.v}}});
    MakeStabilizeActual(&scene, 0);
    ASSERT_EQ(scene.GetCount(A_SHOT, 0, ShotF::StabilizeActual), 4);
    Vector a = PathAt(ShotF::StabilizeActual, 3);
    double depth = 1 / std::tan(GetShotStabFOV(&scene, 0, 3) / 2), y = -c.v / 1.5;
    EXPECT_NEAR(a.x, c.selected ? std::atan2(-c.u, depth) : 0.0, 1e-6);
    EXPECT_NEAR(a.y, c.selected ? std::atan2(y, std::hypot(c.u, depth)) : 0.0, 1e-6);
    EXPECT_EQ(a.z, 0.0);
    scene.Delete(scene.GetCount(A_TRACKER), A_TRACKER, 0);  // the next case's tracker is the only one
  }
}

TEST_F(PerspectiveStabTest, OneCommonTrackerTurnsWithoutRoll) {
  SetRange(0, 4);
  std::vector<std::pair<int, Point>> seen;
  for (int f = 0; f <= 4; ++f) seen.push_back({f, Point{0.1 * f, 0.0}});
  AddTracker(false, seen);
  MakeStabilizeActual(&scene, 0);
  for (int f = 0; f <= 4; ++f) {
    Vector a = PathAt(ShotF::StabilizeActual, f);
    EXPECT_NEAR(a.x, PanOf(0.1 * f), 1e-6) << f;
    EXPECT_NEAR(a.y, 0.0, 1e-12) << f;
    EXPECT_NEAR(a.z, 0.0, 1e-12) << f;
  }
}

// --- auto-scale, through a stand-in warp: frame f of the output reaches
// gExtent[f] of the source's half-width at scale 1 on the right (a quarter
// of it on the left, half of it up and down); the scale channel shrinks
// it and the horizontal shift, in half view angles, moves it left.
std::vector<double> gExtent;

bool FakeBounds(QilI* scene, int shot, int frame, double box[4], double centre[2]) {
  if (frame < 0 || frame >= static_cast<int>(gExtent.size())) return false;
  double scale = scene->GetShotAdjustScale(shot, frame), motion[2];
  scene->GetShotAdjustMotion(shot, frame, motion);
  double shift = motion[0] / (GetShotStabFOV(scene, shot, frame) * 0.5);
  double e = gExtent[frame];
  box[0] = (-0.25 * e + shift) / scale;
  box[2] = (e + shift) / scale;
  box[1] = -0.5 * e / scale;
  box[3] = 0.5 * e / scale;
  centre[0] = centre[1] = 0;
  return true;
}

class AutoScaleTest : public StabilizerTest {
protected:
  void SetUp() override {
    StabilizerTest::SetUp();
    SetRange(0, 7);
    scene.InitShotStabilizer(0, true);
    scene.SetDouble(2.0, A_SHOT, 0, ShotF::MaxScale);
    InstallStabWarp({FakeBounds});
  }
  void TearDown() override {
    InstallStabWarp({});
    StabilizerTest::TearDown();
  }
  int ScaleKeys() { return scene.GetCount(A_SHOT, 0, ShotF::AdjustScale); }
};

TEST_F(AutoScaleTest, FramesInsideTheSourceKeepOneKeyOfOne) {
  gExtent.assign(8, 0.9);
  scene.SetShotAdjustScaleKey(0, 5, 1.7);  // an earlier run's key goes
  AutoScaleShotStabilizer(&scene, 0);
  EXPECT_EQ(ScaleKeys(), 1);
  EXPECT_EQ(scene.GetShotAdjustScale(0, 0), 1.0);
  EXPECT_EQ(scene.GetShotAdjustScale(0, 5), 1.0);
}

TEST_F(AutoScaleTest, OneKeyServesTheShotWithTheWorstFramesZoom) {
  gExtent = {0.9, 1.1, 0.9, 1.3, 0.9, 1.2, 0.9, 0.9};
  AutoScaleShotStabilizer(&scene, 0);
  ASSERT_EQ(ScaleKeys(), 1);
  double s = scene.GetShotAdjustScale(0, 0);
  EXPECT_GE(1.3 / s, 0.995);  // the refinement's window
  EXPECT_LT(1.3 / s, 1.0);
}

TEST_F(AutoScaleTest, AnimatedScaleKeysTheFrameThatNeededIt) {
  scene.SetInt(0x04, A_SHOT, 0, ShotF::StabilizeMode);
  gExtent = {0.9, 0.9, 0.9, 0.9, 1.3, 0.9, 0.9, 0.9};
  AutoScaleShotStabilizer(&scene, 0);
  EXPECT_EQ(scene.GetShotAdjustScale(0, 0), 1.0);
  ASSERT_GE(scene.FindShotAdjustScaleKey(0, 4), 0);
  double s = scene.GetShotAdjustScale(0, 4);
  EXPECT_GE(1.3 / s, 0.995);
  EXPECT_LT(1.3 / s, 1.0);
  double between = scene.GetShotAdjustScale(0, 2);
  EXPECT_GT(between, 1.0);  // the channel's interpolation
  EXPECT_LT(between, s);
}

struct MaxScaleCase {
  int mode;
  bool shifted;
};

TEST_F(AutoScaleTest, PastTheMaximumTheViewShiftsOnlyWhenAsked) {
  for (MaxScaleCase c : {MaxScaleCase{0, false}, MaxScaleCase{0x08, true}}) {
    SCOPED_TRACE(c.mode);
    scene.SetInt(c.mode, A_SHOT, 0, ShotF::StabilizeMode);
    gExtent = {0.9, 0.9, 3.0, 0.9, 0.9, 0.9, 0.9, 0.9};
    AutoScaleShotStabilizer(&scene, 0);
    EXPECT_EQ(scene.GetShotAdjustScale(0, 0), 2.0);
    double m[2];
    scene.GetShotAdjustMotion(0, 2, m);
    double g = GetShotStabFOV(&scene, 0, 2) * 0.5;
    if (c.shifted) {
      // Towards the uncovered right side until the frame nearly fits:
      // (3 + shift) / 2 comes down to about 1.
      EXPECT_NEAR(m[0] / g, -1.0, 0.02);
      EXPECT_LT(m[0] / g, -0.98);
    } else {
      EXPECT_EQ(m[0], 0.0);
    }
    EXPECT_EQ(m[1], 0.0);  // it fits vertically
  }
}

}  // namespace
