// Stereo pairs: the relationship transform and its measurement, the
// updates of either camera or both, skipped frames, the mode filter and
// right-dominant pairs.
#include "scene/stereopair.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

// Places two cameras on known paths, relates them as a stereo pair and checks the poses or the
// relation measured afterwards. Shot 0 carries the pair's settings and channels, and shot 1
// belongs to the right camera. A typical test calls Pair, sets channels or modes, runs
// UpdateStereoPair over a frame range and then reads poses back or calls MeasureStereoRelation.
// Transforms hold the camera's axes as rows in elements 0 to 8 and its position in 9 to 11.
class StereoPairTest : public ::testing::Test {
protected:
  StereoPairTest() : scene(1) {}
  void SetUp() override {
    left = NewScene(&scene);
    scene.mondoDepth++;
    // The second camera has to exist before the loop, which sets the frame range of both shots.
    right = scene.NewCamera();
    for (int s = 0; s < 2; ++s) {
      scene.SetInt(0, A_SHOT, s, ShotF::Start);
      scene.SetInt(kFrames - 1, A_SHOT, s, ShotF::Stop);
      scene.SetInt(kFrames, A_SHOT, s, ShotF::FrameCount);
    }
    scene.ResetShotStereo(0, true);
    KeyAll(kPathSeed);
  }
  // Two cameras about 0.24 apart, turning a little differently.
  void KeyAll(int which) {
    // The offset between the cameras is (0.2, 0.1, 0.1) on each frame, a distance of sqrt(0.06),
    // about 0.245. Tests that expect 0.065 or 0.4 afterwards therefore cannot pass on unchanged
    // poses.
    for (int f = 0; f < kFrames; ++f) {
      Key(left, f, {1.0 + f, -2, 3, 0.1 * f, 0.3 - 0.2 * f, 0.05 * f}, which);
      Key(right, f, {1.2 + f, -1.9, 3.1, 0.1 * f + 0.02, 0.25 - 0.2 * f, 0.05 * f - 0.01}, which);
    }
  }
  void TearDown() override { scene.mondoDepth--; }
  // Both shots need their type: without this call UpdateStereoPair leaves the cameras alone, as
  // the first test shows.
  void Pair() {
    scene.SetInt(1, A_SHOT, 0, ShotF::StereoType);
    scene.SetInt(2, A_SHOT, 1, ShotF::StereoType);
    scene.SetInt(0, A_SHOT, 0, ShotF::Dominance);  // the left camera leads
  }
  struct Entry {
    double x, y, z, tilt, pan, roll;
  };
  void Key(ObjRef o, int f, Entry e, int which = kPathSeed) {
    // The 2 is the key's state. A key of state 0 counts as no pose at that frame.
    HexKey k{e.x, e.y, e.z, e.tilt, e.pan, e.roll, 2, DefaultPathKeyTypes};
    scene.SetObjPathKey(o, f, &k, which);
  }
  Transform Pose(ObjRef o, int f, int which = kPathSeed) {
    OldTransformKey k;
    EXPECT_NE(scene.GetObjPose(o, f, &k, which), 0);
    return k.xform;
  }
  // Keys quantity k of the relation at frame 0 only; the tests read the same value at later
  // frames.
  void Channel(int k, double v) { scene.SetShotChannelKey(ShotF::StereoChanFirst + k, 0, 0, v); }
  // A tolerance of 0 demands exactly equal elements.
  static void ExpectNear(const Transform& a, const Transform& b, double tol) {
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
  }
  static constexpr int kFrames = 4;
  QilI scene;
  ObjRef left, right;
};

TEST_F(StereoPairTest, AShotOutsideAPairChangesNothing) {
  Transform before = Pose(right, 2), leftBefore = Pose(left, 2);
  // After the shot come the first and last frame, the direction, the paths and the mode filter.
  // Both shots are tried, since either one can name the pair.
  UpdateStereoPair(&scene, 0, 0, kFrames - 1, 1, 3, -1);
  UpdateStereoPair(&scene, 1, 0, kFrames - 1, 0, 3, -1);
  ExpectNear(Pose(right, 2), before, 0);
  ExpectNear(Pose(left, 2), leftBefore, 0);
}

TEST_F(StereoPairTest, RightCameraFollowsTheLeftAtTheInterocularDistance) {
  Pair();
  UpdateStereoPair(&scene, 1, 0, kFrames - 1, 1, 1, -1);  // channels: 0.065 and zeros
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    Transform l = Pose(left, f), r = Pose(right, f);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(r.m[i], l.m[i], 1e-12);
    // The right camera sits 0.065 along the left camera's own x axis, the first row of its matrix,
    // and not along the world's x.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.m[9 + i], l.m[9 + i] + 0.065 * l.m[i], 1e-12);
  }
}

TEST_F(StereoPairTest, TransformAndMeasurementInvertEachOther) {
  Pair();
  // The quantities start with distance, direction, elevation, vergence and tilt. The last two rows
  // use all six at once, so an error in the order of the rotations would show.
  const StereoRelation relations[] = {
      {{0.065, 0, 0, 0, 0, 0}},
      {{0.1, 0.2, -0.1, 0.03, 0.05, -0.04}},
      {{2.5, -1.0, 0.4, -0.2, -0.3, 0.6}},
  };
  for (int dominance = 0; dominance < 4; ++dominance) {
    scene.SetInt(dominance, A_SHOT, 0, ShotF::Dominance);
    for (const StereoRelation& r : relations) {
      SCOPED_TRACE(::testing::Message() << "dominance " << dominance << " distance " << r.v[0]);
      // Dominance 0 and 2 take the left camera as the base p, 1 and 3 the right one; q is the
      // other camera. With dominance 3, for example, the left camera is the one placed by the
      // relation.
      ObjRef p = dominance == 0 || dominance == 2 ? left : right, q = p.row == left.row ? right : left;
      Transform m, moved;
      StereoTransform(&m, r, dominance);
      Transform pose = Pose(p, 1);
      // The relation is the first factor, so its offset runs along p's own axes.
      XformMul(&moved, &m, &pose);
      OldTransformKey k{moved, 2, DefaultPathKeyTypes};
      scene.SetObjPose(q, 1, &k, kPathSeed);
      StereoRelation back;
      ASSERT_TRUE(MeasureStereoRelation(&scene, 0, 1, &back));
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(back.v[i], r.v[i], 1e-10) << "quantity " << i;
    }
  }
}

// The middle pose halves each quantity, and halves of a turn or a slanted
// offset compose to the whole only approximately; cameras side by side
// keep their places exactly.
TEST_F(StereoPairTest, BothAboutTheMiddleWithTheMeasuredRelationKeepsBoth) {
  Pair();
  Transform m, moved, l0 = Pose(left, 2);
  StereoTransform(&m, StereoRelation{{0.3, 0, 0, 0, 0, 0}}, 0);
  XformMul(&moved, &m, &l0);
  OldTransformKey k{moved, 2, DefaultPathKeyTypes};
  scene.SetObjPose(right, 2, &k, kPathSeed);
  StereoRelation now;
  ASSERT_TRUE(MeasureStereoRelation(&scene, 0, 2, &now));
  // The channels now ask for exactly the relation the cameras already have, so the update should
  // move neither.
  for (int k = 0; k < 6; ++k) Channel(k, now.v[k]);
  Transform l = Pose(left, 2), r = Pose(right, 2);
  UpdateStereoPair(&scene, 0, 2, 2, 0, 1, -1);
  ExpectNear(Pose(left, 2), l, 1e-9);
  ExpectNear(Pose(right, 2), r, 1e-9);
}

TEST_F(StereoPairTest, BothAboutTheMiddleReachTheChannelsRelation) {
  Pair();
  // The other channels stay at zero, so the update must also remove the angles between the
  // cameras, not just widen the distance.
  Channel(0, 0.4);  // measured: about 0.24 apart
  UpdateStereoPair(&scene, 0, 1, 1, 0, 1, -1);
  StereoRelation after;
  ASSERT_TRUE(MeasureStereoRelation(&scene, 0, 1, &after));
  EXPECT_NEAR(after.v[0], 0.4, 1e-9);
  for (int k = 1; k < 6; ++k) EXPECT_NEAR(after.v[k], 0, 1e-9) << "quantity " << k;
}

TEST_F(StereoPairTest, AFrameWithoutASourcePoseIsSkipped) {
  Pair();
  Key(left, 1, {0, 0, 0, 0, 0, 0});
  HexKey gap{};
  scene.SetObjPathKey(left, 1, &gap, kPathSeed);  // state 0
  // The 9s mark this key: if the gap in the left path were ignored, the update would overwrite
  // them.
  Key(right, 1, {9, 9, 9, 0, 0, 0});
  UpdateStereoPair(&scene, 0, 0, kFrames - 1, 1, 1, -1);
  HexKey k;
  scene.GetObjPathKey(right, 1, &k, kPathSeed);
  EXPECT_EQ(k.x, 9);  // still its own key
  // The gap costs only its own frame; the frames before and after it are still updated.
  for (int f : {0, 2, 3}) {
    Transform l = Pose(left, f), r = Pose(right, f);
    EXPECT_NEAR(r.m[9], l.m[9] + 0.065 * l.m[0], 1e-12) << f;
  }
}

struct FilterCase {
  int filter, mode;
  bool fromChannel;
};

// Filter -1 uses the channel whatever the mode. Filter 0 uses it for modes 1 and 2 and keeps the
// measurement for mode 0, while filter 1 uses it for mode 1 alone.
TEST_F(StereoPairTest, TheModeFilterChoosesChannelOrMeasurement) {
  Pair();
  const FilterCase cases[] = {{-1, 0, true}, {-1, 2, true}, {0, 0, false}, {0, 1, true},
                              {0, 2, true},  {1, 1, true},  {1, 2, false}, {1, 0, false}};
  StereoRelation measured;
  // Measured before any update, because a case that takes the channel moves the right camera to
  // 0.5.
  ASSERT_TRUE(MeasureStereoRelation(&scene, 0, 3, &measured));
  Channel(0, 0.5);
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "filter " << c.filter << " mode " << c.mode);
    scene.SetInt(c.mode, A_SHOT, 0, ShotF::StereoModeFirst);
    // These are KeyAll's numbers at frame 3, such as x = 1.2 + 3 = 4.2 and pan = 0.25 - 0.6 =
    // -0.35.
    Key(right, 3, {4.2, -1.9, 3.1, 0.32, -0.35, 0.14});  // the measured start again
    UpdateStereoPair(&scene, 0, 3, 3, 1, 1, c.filter);
    StereoRelation after;
    ASSERT_TRUE(MeasureStereoRelation(&scene, 0, 3, &after));
    EXPECT_NEAR(after.v[0], c.fromChannel ? 0.5 : measured.v[0], 1e-9);
  }
}

struct MoveCase {
  int dominance, direction, paths;
  bool leftMoves, rightMoves;
};

// Direction 1 moves the right camera, -1 the left and 0 both, whichever camera dominates.
TEST_F(StereoPairTest, DirectionKeepsItsMeaningForRightDominantPairs) {
  const MoveCase cases[] = {{0, 1, 1, false, true}, {0, -1, 1, true, false}, {1, 1, 1, false, true},
                            {1, -1, 1, true, false}, {3, 1, 1, false, true}, {2, 0, 1, true, true},
                            {0, 1, 2, false, true}};
  Pair();
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "dominance " << c.dominance << " direction " << c.direction);
    scene.SetInt(c.dominance, A_SHOT, 0, ShotF::Dominance);
    const int which = c.paths == 1 ? kPathSeed : kPathSolved;
    // Without new keys a later case would start at the distance 0.065 already reached, and a
    // camera that should move might stay put.
    KeyAll(which);  // fresh poses
    Transform l = Pose(left, 2, which), r = Pose(right, 2, which);
    UpdateStereoPair(&scene, 0, 0, kFrames - 1, c.direction, c.paths, -1);
    // A camera counts as moved when one of its twelve elements at frame 2 changed by more than
    // 1e-6, which leaves room for rounding.
    auto moved = [&](ObjRef o, const Transform& before) {
      Transform now = Pose(o, 2, which);
      double most = 0;
      for (int i = 0; i < 12; ++i) most = std::fmax(most, std::fabs(now.m[i] - before.m[i]));
      return most > 1e-6;
    };
    EXPECT_EQ(moved(left, l), c.leftMoves);
    EXPECT_EQ(moved(right, r), c.rightMoves);
    StereoRelation after;
    ASSERT_TRUE(MeasureStereoRelation(&scene, 0, 2, &after));
    // Whichever camera moves, the pair ends at the channel's distance.
    EXPECT_NEAR(after.v[0], 0.065, 1e-9);
  }
}


// The right camera as the left one moved by `offset` along the left's own
// axes and turned by `yaw` about its own y axis (toward the left for a
// positive yaw).
void PlaceRight(QilI* scene, ObjRef left, ObjRef right, int f, const double* offset, double yaw) {
  OldTransformKey l;
  // The assertion can only be used in a function returning void. It leaves this helper, not the
  // calling test.
  ASSERT_NE(scene->GetObjPose(left, f, &l, kPathSeed), 0);
  const double c = std::cos(yaw), s = std::sin(yaw);
  const double turn[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
  // Zeroed because the product below is summed into it.
  Transform t{};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      for (int m = 0; m < 3; ++m) t.m[i * 3 + k] += turn[i * 3 + m] * l.xform.m[m * 3 + k];
  // The offset uses the left camera's unturned axes, so the yaw does not change where the right
  // camera stands.
  for (int k = 0; k < 3; ++k)
    t.m[9 + k] = l.xform.m[9 + k] + offset[0] * l.xform.m[k] + offset[1] * l.xform.m[3 + k] +
                 offset[2] * l.xform.m[6 + k];
  OldTransformKey r{t, 2, DefaultPathKeyTypes};
  scene->SetObjPose(right, f, &r, kPathSeed);
}

// A parallel rig measures zeros but the distance for either leading
// camera; the centred dominances take half the vergence off the direction;
// two cameras at one place have direction m·vergence and no elevation.
TEST_F(StereoPairTest, MeasuredGeometryOfParallelToedInAndCoincidentRigs) {
  // For the coincident rigs the direction is 0 with dominance 0 or 1 and minus half the vergence
  // with 2 or 3: -0.5 * 0.02 = -0.01.
  Pair();
  struct Case {
    double offset[3], yaw;
    int dominance;
    double expect[6];
  } cases[] = {
      {{0.065, 0, 0}, 0, 0, {0.065, 0, 0, 0, 0, 0}},
      {{0.065, 0, 0}, 0, 1, {0.065, 0, 0, 0, 0, 0}},
      {{0, 0, 0}, 0.02, 0, {0, 0, 0, 0.02, 0, 0}},
      {{0, 0, 0}, 0.02, 1, {0, 0, 0, 0.02, 0, 0}},
      {{0, 0, 0}, 0.02, 2, {0, -0.01, 0, 0.02, 0, 0}},
      {{0, 0, 0}, 0.02, 3, {0, -0.01, 0, 0.02, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "dominance " << c.dominance << " offset " << c.offset[0]);
    scene.SetInt(c.dominance, A_SHOT, 0, ShotF::Dominance);
    PlaceRight(&scene, left, right, 1, c.offset, c.yaw);
    StereoRelation g;
    ASSERT_TRUE(MeasureStereoRelation(&scene, 0, 1, &g));
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(g.v[k], c.expect[k], 1e-12) << "quantity " << k;
  }
  // A toed-in rig with a baseline: Center-Left's direction is half the
  // vergence below Left's.
  const double offset[3] = {0.065, 0.01, -0.02};
  PlaceRight(&scene, left, right, 1, offset, 0.03);
  StereoRelation byLeft, byCentre;
  // The poses stay as placed; only the dominance changes between the two measurements, so the
  // difference of 0.03 / 2 = 0.015 comes from it alone.
  scene.SetInt(0, A_SHOT, 0, ShotF::Dominance);
  ASSERT_TRUE(MeasureStereoRelation(&scene, 0, 1, &byLeft));
  scene.SetInt(2, A_SHOT, 0, ShotF::Dominance);
  ASSERT_TRUE(MeasureStereoRelation(&scene, 0, 1, &byCentre));
  EXPECT_NEAR(byLeft.v[3], 0.03, 1e-12);
  EXPECT_NEAR(byCentre.v[1], byLeft.v[1] - 0.015, 1e-12);
}

// Parallel cameras give exactly 0, converging ones a positive distance and diverging ones a
// negative one. With dominance 0 the left camera looks straight ahead, so the baseline and the
// vergence form a right triangle: 0.065 / tan(0.02) is about 3.25.
TEST(StereoConvergence, ParallelToedInAndDivergingRigs) {
  struct Case {
    int dominance;
    double vergence, tilt, expect;  // expect: 0, or the sign and, when not 1, the value
  } cases[] = {{0, 0, 0, 0},  {1, 0, 0, 0},   {2, 0, 0, 0},    {0, 0.02, 0, 0.065 / std::tan(0.02)},
               {1, 0.02, 0, 1}, {2, 0.02, 0, 1}, {3, 0.02, 0.001, 1}, {0, -0.02, 0, -1},
               {1, -0.02, 0, -1}, {3, -0.02, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "dominance " << c.dominance << " vergence " << c.vergence);
    const StereoRelation g{{0.065, 0, 0, c.vergence, c.tilt, 0}};
    const double d = StereoConvergenceDistance(c.dominance, g);
    if (c.expect == 0)
      EXPECT_EQ(d, 0);
    else if (std::fabs(c.expect) == 1)
      EXPECT_EQ(d > 0, c.expect > 0) << d;
    else
      EXPECT_NEAR(d, c.expect, 1e-9);
  }
}

// Whether the interocular distance fixes the scale, and the ratio it asks
// for: only the left camera, only Known or keyed Varying frames, and not
// against a measured distance of 0.
TEST_F(StereoPairTest, TheScaleRatioComesFromTheLeftCameraOfAGivenDistance) {
  Pair();
  // Twice the baseline the cameras are placed at, so the ratio asked for is 0.13 / 0.065 = 2.
  Channel(0, 0.13);
  const double baseline[3] = {0.065, 0, 0}, none[3] = {0, 0, 0};
  struct Case {
    int mode;
    bool keyed, rightCamera, coincident;
    // Frame -1 asks only whether the distance fixes the scale at all: the result can be 1, but the
    // ratio stays 0.
    int frame, result;
    double ratio;
  } cases[] = {{1, false, false, false, 1, 1, 2},  {1, false, true, false, 1, 0, 0},
               {0, false, false, false, 1, 0, 0},  {2, false, false, false, 1, 0, 0},
               {3, false, false, false, 1, 0, 0},  {3, true, false, false, 1, 1, 2},
               {1, false, false, true, 1, 0, 0},   {1, false, false, false, -1, 1, 0},
               {3, false, false, false, -1, 0, 0}, {3, true, false, false, -1, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " keyed " << c.keyed << " right "
                                      << c.rightCamera << " frame " << c.frame);
    scene.SetInt(c.mode, A_SHOT, 0, ShotF::StereoModeFirst);
    // Wipes the flags of the case before; otherwise a keyed frame 1 would carry over into cases
    // that expect no key.
    scene.ClearShotFrameFlagKeys(0, 0, 0xff);
    scene.SetShotFrameFlags(0, 0, 0, 0xff);
    if (c.keyed) scene.SetShotFrameFlags(0, 1, 1, 1);
    PlaceRight(&scene, left, right, 1, c.coincident ? none : baseline, 0);
    // Starts at 0 for each case, so an expected 0 is not judged against the last case's ratio.
    double ratio = 0;
    EXPECT_EQ(GetStereoScaleRatio(&scene, c.rightCamera ? right : left, c.frame, &ratio), c.result);
    EXPECT_NEAR(ratio, c.ratio, 1e-12);
  }
}

}  // namespace
