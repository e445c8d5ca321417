// The moving-object scale kinds over a real scene: a camera travelling on a
// curve and a moving object whose solve is a known fraction of its true
// scale, fed by a test phase.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "phase/phasegraph.h"
#include "phase/phkinds.h"
#include "phase/tests/solvephase.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/tests/crankscene.h"

namespace {

enum Kind { kMotion = 27, kMatch = 28 };
constexpr int kFeed = 21;  // the feeding solve takes the place of a kind not used here
constexpr int kLast = 9;

Vector CameraAt(int k) { return Vector{0.3 * k, 0.05 * k * k, 0.1 * k}; }
const Vector kPoints[3] = {{0.5, 0, 0}, {0, 0.7, 0.2}, {-0.3, 0.1, 0.4}};
Transform At(const Vector& p) { return Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, p.x, p.y, p.z}}; }

class MotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPhaseMakerForTest(kFeed, MakeTestSolve);
    s.SetShotRange(0, kLast);
    q().activeObject = s.cam;
    obj = q().NewObject(1);
    q().SetInt(s.cam.row, A_OBJ, obj.row, ObjF::Host);
    q().SetInt(0, A_OBJ, obj.row, ObjF::Shot);
    for (int i = 0; i < 3; ++i) trk[i] = s.AddTracker(obj, 0, kLast);
    camTrk = s.AddTracker(s.cam, 0, kLast);
    feed = NewPhase(&q(), kFeed);
  }
  void TearDown() override { SetPhaseMakerForTest(kFeed, nullptr); }
  QilI& q() { return s.scene; }
  std::unique_ptr<Phase> Obj(int row) { return std::unique_ptr<Phase>(GetPhaseObject(&q(), row)); }
  // The object truly at `path(k)` (unturned) over frames first..last, solved
  // at `fraction` of its size: its pose relative to the camera and its
  // trackers shrunk alike, so every image is the same.
  template <typename Path>
  void Solve(Path path, double fraction, int first = 0, int last = kLast) {
    auto f = Obj(feed);
    for (int k = first; k <= last; ++k) {
      const Vector c = CameraAt(k), o = path(k);
      const Transform cp = At(c);
      const Transform op = At(Vector{c.x + fraction * (o.x - c.x), c.y + fraction * (o.y - c.y),
                                     c.z + fraction * (o.z - c.z)});
      f->SetSolvedPose(&s.cam, k, &cp, 2, 0);
      f->SetSolvedPose(&obj, k, &op, 2, 0);
    }
    for (int i = 0; i < 3; ++i) {
      const Vector p{fraction * kPoints[i].x, fraction * kPoints[i].y, fraction * kPoints[i].z};
      f->SetSolvedPos3D(&trk[i], &p, 1);
    }
  }
  std::unique_ptr<Phase> Fed(int kind, std::initializer_list<int> stored) {
    const int r = NewPhase(&q(), kind);
    ConnectPhaseInput(&q(), r, 0, GetPhaseUniqueID(&q(), feed));
    auto p = Obj(r);
    for (int t : stored) p->SetInTrackerList(&t, true);
    return p;
  }
  // The scale the phase applied, read from its first tracker.
  double ScaleFound(Phase* p, double fraction) {
    return p->GetSolvedPos3D(&trk[0]).x / (fraction * kPoints[0].x);
  }
  int Fails(Phase* p, const char* message) {
    s.lines.clear();
    const int r = p->Compute();
    EXPECT_TRUE(s.Printed(message)) << message;
    return r;
  }

  CrankScene s;
  ObjRef obj{-1};
  int trk[3] = {}, camTrk = -1, feed = -1;
};

Vector Straight(int k) { return Vector{5 + 0.4 * k, 2 - 0.2 * k, 1 + 0.1 * k}; }
Vector Still(int) { return Vector{4, 3, -1}; }

TEST_F(MotionTest, StraightConstantMotionAtHalfScaleIsScaledTwo) {
  Solve(Straight, 0.5);
  auto p = Fed(kMotion, {trk[0], trk[1], trk[2]});
  p->SetParamInt(0, 1);
  ASSERT_EQ(p->Compute(), 1);
  EXPECT_NEAR(ScaleFound(p.get(), 0.5), 2, 1e-4);
  // The object's path relative to its camera doubled: back on its truth.
  const Transform pose = p->GetPose(&obj, 7);
  EXPECT_NEAR(pose.m[9], Straight(7).x, 1e-3);
  EXPECT_NEAR(pose.m[11], Straight(7).z, 1e-3);
}

TEST_F(MotionTest, AStationaryObjectIsFoundAtItsScale) {
  Solve(Still, 0.25);
  auto p = Fed(kMotion, {trk[0], trk[2]});
  ASSERT_EQ(p->Compute(), 1);
  EXPECT_NEAR(ScaleFound(p.get(), 0.25), 4, 1e-4);
}

// A solve at a twentieth of the size asks for a scale of 20: the scale
// found stays inside 0.1 to 10.
TEST_F(MotionTest, TheScaleNeverLeavesItsBounds) {
  for (double fraction : {0.05, 40.0}) {
    SCOPED_TRACE(fraction);
    Solve(Straight, fraction);
    auto p = Fed(kMotion, {trk[0], trk[1]});
    p->SetParamInt(0, 1);
    ASSERT_EQ(p->Compute(), 1);
    const double found = ScaleFound(p.get(), fraction);
    EXPECT_GE(found, 0.1 - 1e-12);
    EXPECT_LE(found, 10 + 1e-12);
  }
}

// Frames with both solves: stationary needs two, linear three. The range
// holds that many frames of the solve.
TEST_F(MotionTest, TooFewValidFramesFail) {
  Solve(Straight, 0.5);
  struct Case {
    int motion, frames;
    int result;
  } const cases[] = {{0, 1, 0}, {0, 2, 1}, {1, 2, 0}, {1, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.motion * 10 + c.frames);
    auto p = Fed(kMotion, {trk[0]});
    p->SetParamInt(0, c.motion);
    p->SetParamInt(1, 3);
    p->SetParamInt(2, 2 + c.frames);
    if (c.result == 0)
      EXPECT_EQ(
          Fails(
              p.get(),
              "Too few valid frames with both object and camera solved for object motion analysis"),
          0);
    else
      EXPECT_EQ(p->Compute(), 1);
  }
}

TEST_F(MotionTest, TheTrackerChecksComeInTheirOrder) {
  const ObjRef second = q().NewObject(1);
  q().SetInt(s.cam.row, A_OBJ, second.row, ObjF::Host);
  q().SetInt(0, A_OBJ, second.row, ObjF::Shot);
  const int elsewhere = s.AddTracker(second, 0, kLast);  // unsolved
  Solve(Straight, 0.5);
  struct Case {
    int kind;
    std::initializer_list<int> stored;
    const char* message;
  } const cases[] = {
      {kMotion, {trk[0], elsewhere}, "Multiple moving objects on object motion analysis"},
      {kMatch, {elsewhere, trk[0]}, "Multiple moving objects on object position matching"},
      {kMotion, {elsewhere}, "No trackers set for object motion analysis"},
      {kMotion, {}, "No trackers set for object motion analysis"},
      {kMatch, {camTrk}, "No trackers set for object position matching"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto p = Fed(c.kind, c.stored);
    EXPECT_EQ(Fails(p.get(), c.message), 0);
  }
  const Vector somewhere{1, 1, 1};
  Obj(feed)->SetSolvedPos3D(&camTrk, &somewhere, 1);
  auto p = Fed(kMatch, {camTrk});
  EXPECT_EQ(
      Fails(p.get(), "Trackers need to be on object, not camera, for object position matching"), 0);
}

// Tracker 0 at half scale, stationary; the target is where it truly is in
// the world. All axes, or heights only, find the scale 2.
TEST_F(MotionTest, MatchingBringsTheTrackerOntoTheTargetPoint) {
  Solve(Still, 0.5);
  const Vector truth{Still(0).x + kPoints[0].x, Still(0).y + kPoints[0].y,
                     Still(0).z + kPoints[0].z};
  for (int axes : {7, 4}) {
    SCOPED_TRACE(axes);
    auto p = Fed(kMatch, {trk[0]});
    EXPECT_EQ(p->GetParamInt(2), 7);
    p->SetParamInt(2, axes);
    p->SetParamDouble(4, axes == 7 ? truth.x : 1e6);  // X is not asked for with heights only
    p->SetParamDouble(5, truth.y);
    p->SetParamDouble(6, truth.z);
    ASSERT_EQ(p->Compute(), 1);
    EXPECT_NEAR(ScaleFound(p.get(), 0.5), 2, 1e-4);
  }
}

TEST_F(MotionTest, AnUnsolvedTargetTrackerFailsFirstAndClearingItShowsNoTarget) {
  auto p = Fed(kMatch, {});
  Str status;
  p->GetParamString(7, &status);
  EXPECT_STREQ(status.Text(), "0 trkrs, no target");
  p->SetParamTracker(3, &camTrk);
  EXPECT_EQ(Fails(p.get(), "Target tracker has not been solved"), 0);
  q().currentFrame = 0;
  p->OnParamButton(5);
  p->GetParamString(7, &status);
  EXPECT_TRUE(std::string(status.Text()).ends_with("no target")) << status.Text();
  EXPECT_EQ(p->GetParamTracker(3), -1);
}

}  // namespace
