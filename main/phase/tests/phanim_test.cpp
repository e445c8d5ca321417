// The hand-animation kinds (path, distance, field of view) over a real
// scene, fed by a test phase holding a hand-made solve.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "phase/phasegraph.h"
#include "phase/phkinds.h"
#include "phase/tests/solvephase.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/tests/crankscene.h"

namespace {

enum Kind { kAnimPath = 47, kAnimFov = 48, kAnimDist = 49 };
// The feeding solve takes the place of a kind these tests do not use.
constexpr int kFeed = 21;
constexpr double kRad = std::numbers::pi / 180;

class AnimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPhaseMakerForTest(kFeed, MakeTestSolve);
    s.SetShotRange(10, 20);
    q().activeObject = s.cam;
    q().currentFrame = 12;
    feed = NewPhase(&q(), kFeed);
    for (int f = 10; f <= 20; ++f) {
      const HexKey k{1.0 * f, 2, 3, 0.1, 0.2, 0.3, f == 16 ? 1 : 2, 0};  // 16: valid, no key
      Obj(feed)->SetPathKey(&s.cam, f, &k, 0);
      Obj(feed)->SetSolvedFOVKey(&s.cam, f, 2, 0.5 + 0.01 * f);
    }
  }
  void TearDown() override { SetPhaseMakerForTest(kFeed, nullptr); }
  QilI& q() { return s.scene; }
  std::unique_ptr<Phase> Obj(int row) { return std::unique_ptr<Phase>(GetPhaseObject(&q(), row)); }
  int Fed(int kind) {
    const int r = NewPhase(&q(), kind);
    ConnectPhaseInput(&q(), r, 0, GetPhaseUniqueID(&q(), feed));
    return r;
  }
  // A flat weight over the whole shot.
  static void Weight(Phase* p, double w) { p->InitParam(0, w); }
  // Only the channels in the mask (X Y Z tilt pan roll) enabled.
  static void Enable(Phase* p, int mask) {
    const int enable[6] = {7, 8, 9, 11, 10, 12};
    for (int c = 0; c < 6; ++c) p->SetParamInt(enable[c], (mask >> c) & 1);
  }

  CrankScene s;
  int feed = -1;
};

TEST_F(AnimTest, WeightZeroReturnsTheIncomingValuesAsAKey) {
  const int r = Fed(kAnimPath);
  auto p = Obj(r);
  Weight(p.get(), 0);
  p->InitParam(1, 100);
  HexKey k{};
  ASSERT_EQ(p->GetPathKey(&s.cam, 15, &k, kPathSolved), 2);
  EXPECT_EQ(k.x, 15);
  EXPECT_EQ(k.y, 2);
  EXPECT_DOUBLE_EQ(k.roll, 0.3);
  EXPECT_EQ(k.keyTypes & 0x3f00, 0);   // every enabled channel keyed
  EXPECT_EQ(k.keyTypes & 0x3f, 0x3f);  // linear keys by default
}

// Offsets add weight times the value; absolute values blend; angles are
// keyed in degrees and answered in radians; disabled channels pass.
TEST_F(AnimTest, ChannelsBlendOrOffsetByTheWeight) {
  struct Case {
    int offset;
    double weight;
    double x, pan;
  } const cases[] = {
      {1, 0.5, 16 + 5, 0.2 + 0.5 * 90 * kRad},
      {0, 0.5, 0.5 * 16 + 5, 0.5 * 0.2 + 0.5 * 90 * kRad},
      {0, 1, 10, 90 * kRad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset * 10 + c.weight);
    auto p = Obj(Fed(kAnimPath));
    Weight(p.get(), c.weight);
    p->SetParamInt(15, c.offset);
    p->InitParam(1, 10);  // X
    p->InitParam(4, 90);  // pan, degrees
    Enable(p.get(), 0x11);
    HexKey k{};
    ASSERT_EQ(p->GetPathKey(&s.cam, 16, &k, kPathSolved), 2);
    EXPECT_DOUBLE_EQ(k.x, c.x);
    EXPECT_DOUBLE_EQ(k.pan, c.pan);
    EXPECT_EQ(k.y, 2);
    EXPECT_EQ(k.keyTypes & 0x3f3f, 0x2e11 | (DefaultPathKeyTypes & 0x2e));  // X and pan keyed only
  }
}

TEST_F(AnimTest, WithoutAnIncomingEntryTheAnimatedValuesApplyInFull) {
  auto p = Obj(Fed(kAnimPath));
  Weight(p.get(), 0);
  p->InitParam(1, 7);
  p->InitParam(2, 8);
  Enable(p.get(), 0x03);
  HexKey k{};
  ASSERT_EQ(p->GetPathKey(&s.cam, 30, &k, kPathSolved), 2);  // the feed has nothing there
  EXPECT_EQ(k.x, 7);
  EXPECT_EQ(k.y, 8);
  EXPECT_EQ(k.z, 0);
  EXPECT_EQ(k.pan, 0);
}

// A phase set to the solved track leaves seed queries to its input, and the
// other way round; other objects always pass.
TEST_F(AnimTest, OnlyTheChangedTrackOfTheTargetIsAnimated) {
  const HexKey seed{-1, -1, -1, 0, 0, 0, 2, 0};
  q().SetObjPathKey(s.cam, 15, &seed, kPathSeed);
  for (int track : {0, 1}) {
    SCOPED_TRACE(track);
    auto p = Obj(Fed(kAnimPath));
    Weight(p.get(), 1);
    p->InitParam(1, 50);
    p->SetParamInt(14, track);
    HexKey solved{}, seedKey{};
    p->GetPathKey(&s.cam, 15, &solved, kPathSolved);
    p->GetPathKey(&s.cam, 15, &seedKey, kPathSeed);
    EXPECT_EQ(solved.x, track == 0 ? 50 : 15);
    EXPECT_EQ(seedKey.x, track == 1 ? 50 : -1);
  }
}

TEST_F(AnimTest, KeyFromSceneWithOffsetsReproducesTheScenePoseAtFullWeight) {
  const HexKey scenePose{4, 5, 6, 0.4, 0.5, 0.6, 2, 0};
  q().SetObjPathKey(s.cam, 12, &scenePose, kPathSolved);
  auto p = Obj(Fed(kAnimPath));
  Weight(p.get(), 1);
  p->SetParamInt(15, 1);
  p->OnParamButton(0);
  HexKey k{};
  ASSERT_EQ(p->GetPathKey(&s.cam, 12, &k, kPathSolved), 2);
  EXPECT_NEAR(k.x, 4, 1e-12);
  EXPECT_NEAR(k.z, 6, 1e-12);
  EXPECT_NEAR(k.tilt, 0.4, 1e-12);
  EXPECT_NEAR(k.roll, 0.6, 1e-12);
}

TEST_F(AnimTest, KeyEntireShotAndToggleEnables) {
  auto p = Obj(Fed(kAnimPath));
  EXPECT_EQ(p->GetParamAt(0, 0), 0);  // the weight rises to the shot's start
  EXPECT_EQ(p->GetParamAt(0, 10), 1);
  Enable(p.get(), 0x01);
  p->OnParamButton(3);
  for (int f = 10; f <= 20; ++f) {
    EXPECT_TRUE(p->FindParamKey(1, f)) << f;
    EXPECT_EQ(p->GetParamAt(1, f), f);
  }
  EXPECT_FALSE(p->FindParamKey(2, 15));  // Y not enabled
  p->OnParamButton(2);
  EXPECT_EQ(p->GetParamInt(7), 0);
  EXPECT_EQ(p->GetParamInt(8), 1);
}

// A moving object 3 units in front of the camera (along x): a scale of 2
// puts it 6 units out on the same line; a distance of 2 puts it 2 out. A
// camera measures from the world origin.
TEST_F(AnimTest, AnimateDistanceScalesOrSetsTheDistanceAlongTheLineOfSight) {
  const ObjRef obj = q().NewObject(1);
  q().SetInt(s.cam.row, A_OBJ, obj.row, ObjF::Host);
  q().SetInt(0, A_OBJ, obj.row, ObjF::Shot);
  const HexKey at{15 + 1.8, 2 + 2.4, 3, 0.7, 0, 0, 2, 0};  // 3 from the camera
  Obj(feed)->SetPathKey(&obj, 15, &at, 0);
  struct Case {
    ObjRef target;
    int scale;
    double distance;
    Vector want;
  } const cases[] = {
      {obj, 1, 2, {15 + 3.6, 2 + 4.8, 3}},
      {obj, 0, 2, {15 + 1.2, 2 + 1.6, 3}},
      {s.cam, 1, 2, {30, 4, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.row * 10 + c.scale);
    auto p = Obj(Fed(kAnimDist));
    p->SetTargetObject(&c.target);
    Weight(p.get(), 1);
    p->InitParam(1, c.distance);
    p->SetParamInt(4, c.scale);
    HexKey k{};
    ASSERT_EQ(p->GetPathKey(&c.target, 15, &k, kPathSolved), 2);
    EXPECT_NEAR(k.x, c.want.x, 1e-12);
    EXPECT_NEAR(k.y, c.want.y, 1e-12);
    EXPECT_NEAR(k.z, c.want.z, 1e-12);
    if (c.target.row == obj.row) {
      EXPECT_EQ(k.tilt, 0.7);  // angles as they came
    }
  }
}

// "Key from scene": with no scene path nothing is keyed and no change stays
// open; with a scale and an incoming distance of 0 (the object on its
// camera) no key is made either; otherwise the ratio of the distances.
TEST_F(AnimTest, AnimateDistanceKeyFromScene) {
  const ObjRef obj = q().NewObject(1);
  q().SetInt(s.cam.row, A_OBJ, obj.row, ObjF::Host);
  q().SetInt(0, A_OBJ, obj.row, ObjF::Shot);
  const HexKey onCam{12, 2, 3, 0, 0, 0, 2, 0};
  Obj(feed)->SetPathKey(&obj, 12, &onCam, 0);
  auto p = Obj(Fed(kAnimDist));
  p->SetTargetObject(&obj);
  p->OnParamButton(0);
  EXPECT_FALSE(p->FindParamKey(1, 12));  // no regular-scene path yet
  const HexKey camPose{0, 0, 0, 0, 0, 0, 2, 0}, objPose{0, 4, 0, 0, 0, 0, 2, 0};
  q().SetObjPathKey(s.cam, 12, &camPose, kPathSolved);
  q().SetObjPathKey(obj, 12, &objPose, kPathSolved);
  p->OnParamButton(0);
  EXPECT_FALSE(p->FindParamKey(1, 12));        // incoming distance 0 with a scale
  const HexKey away{12, 2, 5, 0, 0, 0, 2, 0};  // 2 from the camera
  Obj(feed)->SetPathKey(&obj, 12, &away, 0);
  p->OnParamButton(0);
  ASSERT_TRUE(p->FindParamKey(1, 12));
  EXPECT_DOUBLE_EQ(p->GetParamAt(1, 12), 2.0);
  p->SetParamInt(4, 0);
  p->OnParamButton(0);
  EXPECT_DOUBLE_EQ(p->GetParamAt(1, 12), 4.0);
}

TEST_F(AnimTest, SetEntireFovKeysEveryValidIncomingFrame) {
  auto p = Obj(Fed(kAnimFov));
  p->OnParamButton(1);
  int keys = 0;
  for (int f = 10; f <= 20; ++f) {
    if (!p->FindParamKey(1, f)) continue;
    ++keys;
    EXPECT_NEAR(p->GetParamAt(1, f) * kRad, 0.5 + 0.01 * f, 1e-12) << f;
  }
  EXPECT_EQ(keys, 11);
  double fov = 0;
  Weight(p.get(), 1);
  EXPECT_EQ(p->GetSolvedFOVKey(&s.cam, 14, &fov), 2);
  EXPECT_NEAR(fov, 0.64, 1e-12);
}

TEST_F(AnimTest, AnimatedFovBlendsAndFillsFramesWithoutAnIncomingValue) {
  auto p = Obj(Fed(kAnimFov));
  Weight(p.get(), 0.25);
  p->InitParam(1, 60);
  double fov = 0;
  ASSERT_EQ(p->GetSolvedFOVKey(&s.cam, 10, &fov), 2);
  EXPECT_NEAR(fov, 0.25 * 60 * kRad + 0.75 * 0.6, 1e-12);
  ASSERT_EQ(p->GetSolvedFOVKey(&s.cam, 40, &fov), 2);  // none comes in
  EXPECT_NEAR(fov, 60 * kRad, 1e-12);
  EXPECT_EQ(p->GetSolvedFOVFlag(&s.cam, 10), 1);
  p->SetParamInt(2, 1);  // seed track: solved queries pass
  ASSERT_EQ(p->GetSolvedFOVKey(&s.cam, 10, &fov), 2);
  EXPECT_NEAR(fov, 0.6, 1e-12);
  EXPECT_EQ(p->GetSeedFOVFlag(&s.cam, 10), 1);
}

}  // namespace
