// The stabiliser's paths: a measured pan that keeps growing past ±π, the
// reference path's inversion, pegging and filtering, and the angle rule.
#include "scene/stabilizer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/fields.h"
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
    TrackerHist def{-1, 0, 0, 0};
    scene.NewList(DT_TRACKERHIST, &def, sizeof def, A_TRACKER, t, TrkF::Track);
    scene.SetInt(t, A_OBJ, cam.row, ObjF::Trackers, t);
    for (int f = 0; f < frames; ++f) {
      // Seen at longitude lon0 - pan; one tracker hidden per frame, so the
      // set changes and the reference follows the previous frame.
      double lon = std::remainder(t * kPi / 6 - f * step, 2 * kPi);
      TrackerHist h{f % trackers == t ? -1 : f, static_cast<float>(lon / kPi), 0.0f, 1.0f};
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

}  // namespace
