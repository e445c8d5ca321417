// The scene scale kinds over a real scene. Their input is a test phase whose
// own channels hold a hand-made solve: a camera path and solved trackers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/transform.h"
#include "phase/basephase.h"
#include "phase/phasegraph.h"
#include "phase/phkinds.h"
#include "phase/tests/solvephase.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/tests/crankscene.h"

namespace {

constexpr int kSolve = kTestSolveKind;
enum Kind { kTravel = 37, kHeight = 38, kCamTk = 39, kTk2Tk = 44 };


constexpr int kKeyWord = 0x0003;  // two linear channels

// The camera at frame f: turned, and moving along X.
Transform CameraAt(int f) {
  Transform x;
  const double angles[3] = {0.3, -0.2, 0.1};
  XformFromAngles(&x, angles);
  x.m[9] = 1 + 0.5 * f, x.m[10] = 2, x.m[11] = -2;
  return x;
}

class ScaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPhaseMakerForTest(kSolve, MakeTestSolve);
    s.SetShotRange(0, 9);
    q().activeObject = s.cam;
    solve = NewPhase(&q(), kSolve);
    auto p = Obj(solve);
    for (int f = 0; f <= 9; ++f) {
      const Transform pose = CameraAt(f);
      p->SetSolvedPose(&s.cam, f, &pose, 2, kKeyWord);
    }
    const Vector at[] = {{0, 5, 1}, {3, 9, 1}, {100, 0, 0}};
    for (const Vector& v : at) {
      trk.push_back(s.AddTracker(s.cam, 0, 9));
      p->SetSolvedPos3D(&trk.back(), &v, 1);
    }
    p->SetGotFar(&trk[2], 1);
  }
  void TearDown() override { SetPhaseMakerForTest(kSolve, nullptr); }
  QilI& q() { return s.scene; }
  std::unique_ptr<Phase> Obj(int row) { return std::unique_ptr<Phase>(GetPhaseObject(&q(), row)); }
  // A new phase of the kind fed by the solve.
  std::unique_ptr<Phase> Fed(int kind) {
    const int r = NewPhase(&q(), kind);
    ConnectPhaseInput(&q(), r, 0, GetPhaseUniqueID(&q(), solve));
    return Obj(r);
  }
  void Store(Phase* p, std::initializer_list<int> which) {
    p->ClearTrackerList();
    for (int i : which) p->SetInTrackerList(&trk[i], true);
  }
  // The scene seen through p is the solve scaled by s about the origin:
  // camera positions and near trackers times s, turns, far trackers and
  // key words as they were.
  void ExpectScaled(Phase* p, double scale) {
    auto in = Obj(solve);
    for (int f : {0, 4, 9}) {
      Transform got, want;
      int word = 0;
      ASSERT_EQ(p->GetSolvedPose(&s.cam, f, &got, &word), 2);
      ASSERT_EQ(in->GetSolvedPose(&s.cam, f, &want, nullptr), 2);
      for (int c = 0; c < 9; ++c) EXPECT_NEAR(got.m[c], want.m[c], 1e-12) << f;
      for (int c = 9; c < 12; ++c) EXPECT_NEAR(got.m[c], scale * want.m[c], 1e-9) << f;
      EXPECT_EQ(word, kKeyWord) << f;
    }
    for (int i = 0; i < 3; ++i) {
      const Vector a = in->GetSolvedPos3D(&trk[i]), b = p->GetSolvedPos3D(&trk[i]);
      const double k = i == 2 ? 1 : scale;
      EXPECT_NEAR(b.x, k * a.x, 1e-9) << i;
      EXPECT_NEAR(b.y, k * a.y, 1e-9) << i;
      EXPECT_NEAR(b.z, k * a.z, 1e-9) << i;
    }
  }

  CrankScene s;
  int solve = -1;
  std::vector<int> trk;
};

// Camera at Z = -2 throughout.
TEST_F(ScaleTest, HeightScalesByWantedOverMeasuredOfOneSign) {
  struct Case {
    double height;
    double scale;  // 0 with a message: fails
    const char* message;
  } const cases[] = {
      {10, 0, "Camera and height have opposing signs!"},
      {-10, 5, nullptr},
      {-4, 2, nullptr},
      {0, 0, nullptr},  // accepted: everything to the origin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    s.lines.clear();
    auto p = Fed(kHeight);
    p->SetParamInt(0, 4);
    p->SetParamDouble(1, c.height);
    if (c.message) {
      EXPECT_EQ(p->Compute(), 0);
      EXPECT_TRUE(s.Printed(c.message));
      continue;
    }
    ASSERT_EQ(p->Compute(), 1);
    ExpectScaled(p.get(), c.scale);
  }
}

TEST_F(ScaleTest, HeightOnTheGroundPlaneFails) {
  auto in = Obj(solve);
  Transform pose = CameraAt(4);
  pose.m[11] = 0;
  in->SetSolvedPose(&s.cam, 4, &pose, 2, kKeyWord);
  auto p = Fed(kHeight);
  p->SetParamInt(0, 4);
  EXPECT_EQ(p->Compute(), 0);
  EXPECT_TRUE(s.Printed("Camera is on the ground plane, shift instead"));
}

// The camera moves 0.5 a frame: 3 frames apart is 1.5.
TEST_F(ScaleTest, TravelScalesByItsDistanceAndFailsWithoutTravel) {
  auto p = Fed(kTravel);
  EXPECT_EQ(p->GetParamInt(0), 0);
  EXPECT_EQ(p->GetParamInt(1), 9);
  p->SetParamInt(0, 2);
  p->SetParamInt(1, 5);
  p->SetParamDouble(2, 3.0);
  ASSERT_EQ(p->Compute(), 1);
  ExpectScaled(p.get(), 2);

  auto still = Fed(kTravel);
  still->SetParamInt(0, 5);
  still->SetParamInt(1, 5);
  EXPECT_EQ(still->Compute(), 0);
  EXPECT_TRUE(s.Printed("Camera/object does not move between the frames"));
}

// Trackers 0 and 1 lie 5 apart, so a wanted 10 doubles the scene.
TEST_F(ScaleTest, TrackerToTrackerDistanceDoublesTheScene) {
  auto p = Fed(kTk2Tk);
  Store(p.get(), {0, 1});
  ASSERT_EQ(p->Compute(), 1);
  ExpectScaled(p.get(), 2);
}

TEST_F(ScaleTest, TrackerToTrackerRefusesPairsItCannotMeasure) {
  const ObjRef moving = q().NewObject(1);
  const int other = s.AddTracker(moving, 0, 9);
  {
    auto in = Obj(solve);
    const Vector v{1, 1, 1};
    in->SetSolvedPos3D(&other, &v, 1);
  }
  struct Case {
    const char* message;
    std::vector<int> stored;  // rows
    int solvedState;          // of tracker 0
  } const cases[] = {
      {"Not exactly two trackers to measure between", {trk[0]}, 1},
      {"The trackers are not solved", {trk[0], trk[1]}, 2},
      {"The trackers are not solved", {trk[0], trk[1]}, 0},
      {"One or both trackers are Far", {trk[0], trk[2]}, 1},
      {"Trackers are on different objects", {trk[0], other}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    s.lines.clear();
    auto in = Obj(solve);
    const Vector at = in->GetSolvedPos3D(&trk[0]);
    in->SetSolvedPos3D(&trk[0], &at, c.solvedState);
    auto p = Fed(kTk2Tk);
    for (int t : c.stored) p->SetInTrackerList(&t, true);
    EXPECT_EQ(p->Compute(), 0);
    EXPECT_TRUE(s.Printed(c.message));
    in->SetSolvedPos3D(&trk[0], &at, 1);
  }
}

// With the constraint on, the first stored tracker carries the wanted
// distance and takes the second as its opposite; the second keeps the
// input's answers.
TEST_F(ScaleTest, TrackerToTrackerConstraintLinksTheFirstToTheSecond) {
  auto p = Fed(kTk2Tk);
  Store(p.get(), {0, 1});
  auto in = Obj(solve);
  const double inDist = in->GetTrackerDist(&trk[1]);
  EXPECT_EQ(p->GetTrackerDist(&trk[0]), in->GetTrackerDist(&trk[0]));
  EXPECT_EQ(p->GetOpposite(&trk[0]), in->GetOpposite(&trk[0]));
  p->SetParamInt(3, 1);
  EXPECT_EQ(p->GetTrackerDist(&trk[0]), 10.0);
  EXPECT_EQ(p->GetTrackerDist(&trk[1]), inDist);
  EXPECT_EQ(p->GetOpposite(&trk[0]), trk[1]);
  EXPECT_EQ(p->GetOpposite(&trk[1]), in->GetOpposite(&trk[1]));
}

// The camera at frame 4 is at (3, 2, -2); tracker 0 at (0, 5, 1) is
// sqrt(27) away.
TEST_F(ScaleTest, CameraToTrackerScalesByItsDistance) {
  auto p = Fed(kCamTk);
  EXPECT_EQ(p->Compute(), 0);
  EXPECT_TRUE(s.Printed("Not exactly one tracker to measure to"));
  Store(p.get(), {0});
  p->SetParamInt(0, 4);
  p->SetParamDouble(1, 2 * std::sqrt(27.0));
  ASSERT_EQ(p->Compute(), 1);
  ExpectScaled(p.get(), 2);
}

}  // namespace
