// The slide, heading and horizon kinds over a real scene. Their input is a
// test phase whose own channels hold a hand-made solve.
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

// Each test hand-places trackers in a solve phase, connects that phase to input 0 of a new phase
// of the kind under test, sets parameters and runs Compute. The moved tracker positions and camera
// pose are then read back through the new phase and compared with positions or angles worked out
// by hand. The fixture writes the camera pose first, because horizon results depend on where the
// camera stands. Refused inputs must make Compute return 0 and print a given message.
constexpr int kSolve = kTestSolveKind;
enum Kind { kSlide = 40, kHeading = 41, kHorizon = 42 };
constexpr int kFrame = 4;


Vector Minus(const Vector& a, const Vector& b) { return Vector{a.x - b.x, a.y - b.y, a.z - b.z}; }

class OrientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPhaseMakerForTest(kSolve, MakeTestSolve);
    s.SetShotRange(0, 9);
    q().activeObject = s.cam;
    solve = NewPhase(&q(), kSolve);
    auto p = Obj(solve);
    Transform pose;
    // The camera is turned on three axes and stands off the origin, so a phase that assumed an
    // unturned camera or one at the origin would miss the expected results. The pose is the same
    // on frames 0 to 9.
    const double angles[3] = {0.3, -0.2, 0.1};
    XformFromAngles(&pose, angles);
    pose.m[9] = camAt.x, pose.m[10] = camAt.y, pose.m[11] = camAt.z;
    for (int f = 0; f <= 9; ++f) p->SetSolvedPose(&s.cam, f, &pose, 2, 0);
  }
  void TearDown() override { SetPhaseMakerForTest(kSolve, nullptr); }
  QilI& q() { return s.scene; }
  // Makes an object for the row that the caller owns. Solve data written through one such object
  // is read through others later, so it must not live in the object alone.
  std::unique_ptr<Phase> Obj(int row) { return std::unique_ptr<Phase>(GetPhaseObject(&q(), row)); }
  // A solved tracker of the owner at v.
  int Tracker(const Vector& v, ObjRef owner = {-1}, int state = 1) {
    // An owner row of -1 means the camera. State 0 stores a position but leaves the tracker
    // unsolved.
    const int t = s.AddTracker(owner.Ok() ? owner : s.cam, 0, 9);
    Obj(solve)->SetSolvedPos3D(&t, &v, state);
    return t;
  }
  // A new phase of the kind fed by the solve, storing the trackers.
  std::unique_ptr<Phase> Fed(int kind, std::vector<int> stored) {
    const int r = NewPhase(&q(), kind);
    ConnectPhaseInput(&q(), r, 0, GetPhaseUniqueID(&q(), solve));
    auto p = Obj(r);
    for (int t : stored) p->SetInTrackerList(&t, true);
    return p;
  }
  void ExpectAt(Phase* p, int t, const Vector& want) {
    Vector got{0, 0, 0};
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(p->GetTrackerWorldPos3D(&t, kFrame, &got));
    EXPECT_NEAR(got.x, want.x, 1e-9) << t;
    EXPECT_NEAR(got.y, want.y, 1e-9) << t;
    EXPECT_NEAR(got.z, want.z, 1e-9) << t;
  }
  void ExpectFails(Phase* p, const char* message) {
    // Earlier output is dropped so that only this Compute can supply the message.
    s.lines.clear();
    EXPECT_EQ(p->Compute(), 0);
    EXPECT_TRUE(s.Printed(message)) << message;
  }

  CrankScene s;
  int solve = -1;
  Vector camAt{1, -6, 2};
};

TEST_F(OrientTest, SlideMovesTheSolvedTrackersCentroidOntoTheWantedPoint) {
  // The solved centroid is (2, 3, 4) and the wanted point (10, 20, 30), so everything shifts by
  // (8, 17, 26). Counting the unsolved tracker would put the centroid's x at 18 and shift x by -8
  // instead.
  const int a = Tracker({1, 2, 3}), b = Tracker({3, 4, 5}),
            unsolved = Tracker({50, 50, 50}, {-1}, 0);
  auto p = Fed(kSlide, {a, b, unsolved});
  for (int i = 0; i < 3; ++i) p->SetParamDouble(i, 10.0 * (i + 1));
  ASSERT_EQ(p->Compute(), 1);
  ExpectAt(p.get(), a, {9, 19, 29});
  ExpectAt(p.get(), b, {11, 21, 31});
  Transform pose;
  ASSERT_EQ(p->GetSolvedPose(&s.cam, kFrame, &pose, nullptr), 2);
  // The camera takes the same shift as the trackers, which keeps its view of them unchanged.
  EXPECT_NEAR(pose.m[9], camAt.x + 8, 1e-9);

  const int other = Tracker({0, 0, 0}, q().NewObject(1));
  ExpectFails(Fed(kSlide, {a, other}).get(), "Trackers must be on the same object");
  ExpectFails(Fed(kSlide, {unsolved}).get(), "No solved trackers to work from");
  ExpectFails(Fed(kSlide, {}).get(), "No solved trackers to work from");
}

// Heading 90 degrees for trackers at (0, 0, 0) and (1, 0, 0): a quarter
// turn about the vertical through (0.5, 0); reversed, the opposite heading.
TEST_F(OrientTest, HeadingTurnsAboutTheVerticalThroughTheMidpoint) {
  const int a = Tracker({0, 0, 0}), b = Tracker({1, 0, 0});
  q().SetName(a, "A");
  q().SetName(b, "B");
  const double quarter = std::acos(0.0);
  auto p = Fed(kHeading, {a, b});
  p->SetParamDouble(0, quarter);
  ASSERT_EQ(p->Compute(), 1);
  // Tracker a starts at (-0.5, 0) from the midpoint; a quarter turn from +X towards +Y takes that
  // to (0, -0.5).
  ExpectAt(p.get(), a, {0.5, -0.5, 0});
  ExpectAt(p.get(), b, {0.5, 0.5, 0});

  p->SetParamInt(1, 1);
  p->OnParamChanged();
  Str summary;
  p->GetParamString(2, &summary);
  EXPECT_STREQ(summary.Text(), "B>A");
  ASSERT_EQ(p->Compute(), 1);
  ExpectAt(p.get(), a, {0.5, 0.5, 0});
  ExpectAt(p.get(), b, {0.5, -0.5, 0});

  // Differs from a in height only, which gives no heading even though the two points are distinct.
  const int above = Tracker({0, 0, 7});
  ExpectFails(Fed(kHeading, {a, above}).get(), "Trackers are at the same location");
  ExpectFails(Fed(kHeading, {a}).get(), "Need exactly two trackers to work from");
}

// After the horizon both trackers lie level with the camera, which keeps
// its position on the frame, and the camera looks along +Y at the point
// Dir. Adjust names: 0 the left tracker, 1 the right.
TEST_F(OrientTest, HorizonLevelsTheTrackersAndLooksAlongY) {
  const int a = Tracker({-3, 4, 5}), b = Tracker({6, 1, -1});
  for (double pointAt : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(pointAt);
    auto p = Fed(kHorizon, {a, b});
    p->SetParamInt(0, kFrame);
    p->SetParamDouble(3, pointAt);
    ASSERT_EQ(p->Compute(), 1);
    Transform pose;
    ASSERT_EQ(p->GetSolvedPose(&s.cam, kFrame, &pose, nullptr), 2);
    EXPECT_NEAR(pose.m[9], camAt.x, 1e-9);
    EXPECT_NEAR(pose.m[10], camAt.y, 1e-9);
    EXPECT_NEAR(pose.m[11], camAt.z, 1e-9);
    Vector pa, pb;
    ASSERT_TRUE(p->GetTrackerWorldPos3D(&a, kFrame, &pa));
    ASSERT_TRUE(p->GetTrackerWorldPos3D(&b, kFrame, &pb));
    const Vector da = Minus(pa, camAt), db = Minus(pb, camAt);
    EXPECT_NEAR(da.z, 0, 1e-9);
    EXPECT_NEAR(db.z, 0, 1e-9);
    // Left and right as seen looking along +Y; the aim between them.
    const Vector left = da.x < db.x ? da : db, right = da.x < db.x ? db : da;
    // Angles run from +Y towards +X, so 0 is straight ahead, and the blend is of angles, not
    // positions. The trackers are about 66.3 degrees apart seen from the camera: 0.5 puts them at
    // about -33.1 and +33.1, while 0 puts the left one dead ahead.
    const double aim =
        std::atan2(left.x, left.y) * (1 - pointAt) + std::atan2(right.x, right.y) * pointAt;
    EXPECT_NEAR(aim, 0, 1e-9);
    // At 0.5 a camera facing exactly backwards would also give an aim of 0; this rules that out.
    EXPECT_GT(left.y + right.y, 0);
  }
}

TEST_F(OrientTest, HorizonRefusesTrackersGivingNoPlane) {
  // Two different directions from the camera are needed to fix a plane. Here near is (2.5, 1, 4),
  // halfway to far, so both share one direction; a tracker on the camera itself has none.
  const Vector far{4, 8, 6};  // on the camera's sight line through `near`
  const Vector near{camAt.x + (far.x - camAt.x) / 2, camAt.y + (far.y - camAt.y) / 2,
                    camAt.z + (far.z - camAt.z) / 2};
  const int onCamera = Tracker(camAt), f = Tracker(far), n = Tracker(near),
            unsolved = Tracker({0, 0, 0}, {-1}, 0);
  const ObjRef moving = q().NewObject(1);
  const int m1 = Tracker({1, 1, 1}, moving), m2 = Tracker({2, 1, 1}, moving);
  struct Case {
    std::vector<int> stored;
    const char* message;
  } const cases[] = {
      {{onCamera, f}, "Trackers are in line with the camera"},
      {{n, f}, "Trackers are in line with the camera"},
      {{f, unsolved}, "Need exactly two solved trackers work from"},
      {{f}, "Need exactly two trackers work from"},
      {{m1, m2}, "Trackers must be on the same *camera*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto p = Fed(kHorizon, c.stored);
    p->SetParamInt(0, kFrame);
    ExpectFails(p.get(), c.message);
  }
}

}  // namespace
