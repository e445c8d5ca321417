// Key smoothing and key generation after a key edit, over a real scene with
// a recording tracking step.
#include <gtest/gtest.h>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "tracker/tests/opsscene.h"

namespace {

class KeyMix : public OpsScene {
 protected:
  // A forward Pattern Match tracker tracked over 40-60 with a key at 50.
  int Smoothed(int kind, int smooth) {
    int t = Tracked(40, 60);
    scene.SetType(t, kind);
    scene.SetInt(smooth, A_TRACKER, t, TrkF::Smooth);
    scene.SetKey(t, 50, 0.5, 0, true);
    return t;
  }
  // Solved camera poses over the shot (moving along x) and a tracker whose
  // 3-D refresh places it at a fixed point.
  void SolveCamera() {
    for (int f = 0; f <= 50; ++f) {
      OldTransformKey pose{};
      pose.xform.m[0] = pose.xform.m[4] = pose.xform.m[8] = 1;
      pose.xform.m[9] = 0.02 * f;
      pose.state = 1;
      scene.SetObjPose(cam, f, &pose, kPathSolved);
      scene.SetObjSolvedFOV(cam, f, 1, 1.0);
    }
    TheTrackerSearch.updateZWT = [](QilI* q, int t) {
      q->SetSolvedPos3D(t, Vector{0.3, -0.2, -5}, 1);
    };
  }
  int TwoKeys(int direction, int spacing) {
    int t = Tracked(0, 50, direction);
    scene.SetInt(spacing, A_TRACKER, t, TrkF::AutoKey);
    scene.SetKey(t, 10, 0.1, 0, true);
    scene.SetKey(t, 30, 0.3, 0, true);
    return t;
  }
};

struct SmoothCase {
  int kind, smooth, autoSmooth;
  std::vector<int> frames;
};

TEST_F(KeyMix, SmoothingRetracksTheFramesAroundTheKey) {
  const SmoothCase cases[] = {
      {0, 4, 1, {49, 48, 47, 51, 52, 53}},
      {0, 1, 1, {}},
      {0, 0, 1, {}},
      {0, 4, 0, {}},
      {2, 4, 1, {}},  // a White spot is never smoothed
  };
  ParallelPool* pool = ThePool;
  ThePool = nullptr;
  for (const SmoothCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " smooth " << c.smooth);
    scene.autoSmooth = c.autoSmooth;
    int t = Smoothed(c.kind, c.smooth);
    calls().clear();
    scene.UpdateMixing(t, 50);
    EXPECT_EQ(Frames(), c.frames);
    for (const TrackCall& call : calls()) EXPECT_EQ(call.slot, 0);
  }
  ThePool = pool;
}

TEST_F(KeyMix, EachSideStopsAtAKeyADisabledOrAnUnvisitedFrame) {
  scene.autoSmooth = 1;
  ParallelPool* pool = ThePool;
  ThePool = nullptr;
  int t = Smoothed(0, 6);
  scene.SetKey(t, 53, 0.53, 0, true);
  scene.SetEnable(t, 47, false);
  scene.SetEnable(t, 48, true);
  scene.UpdateMixing(t, 50);
  EXPECT_EQ(Frames(), (std::vector<int>{49, 48, 51, 52}));
  calls().clear();
  int u = Smoothed(0, 6);
  scene.SetPos2D(u, 52, 0, 0, 0, true, 0);  // never visited
  scene.UpdateMixing(u, 50);
  EXPECT_EQ(Frames(), (std::vector<int>{49, 48, 47, 46, 45, 51}));
  // The shot's ends stop a pass too.
  calls().clear();
  SetShotRange(0, 51);
  scene.UpdateMixing(u, 50);
  EXPECT_EQ(Frames(), (std::vector<int>{49, 48, 47, 46, 45, 51}));
  ThePool = pool;
}

TEST_F(KeyMix, WithThreadsTheForwardPassUsesTheSecondSlotPair) {
  // Pool workers never end, so the pool outlives the test.
  static ParallelPool* two = [] {
    auto* p = new ParallelPool;
    ParallelPool::Init(p, 2);
    return p;
  }();
  ParallelPool* pool = ThePool;
  ThePool = two;
  scene.autoSmooth = 1;
  int t = Smoothed(0, 4);
  scene.UpdateMixing(t, 50);
  ThePool = pool;
  std::vector<TrackCall> seen = calls();
  ASSERT_EQ(seen.size(), 6u);
  for (const TrackCall& c : seen) EXPECT_EQ(c.slot, c.frame < 50 ? 0 : 2) << c.frame;
}

struct GenCase {
  int direction;
  std::vector<int> frames;
};

TEST_F(KeyMix, KeysAreGeneratedEverySpacingInTrackingOrder) {
  SolveCamera();
  SetShotRange(0, 50);
  scene.keyAutogen = 2;
  const GenCase cases[] = {{0, {2, 18, 26, 38, 46}}, {1, {38, 46, 22, 14, 2}}};
  for (const GenCase& c : cases) {
    SCOPED_TRACE(c.direction);
    int t = TwoKeys(c.direction, 8);
    calls().clear();
    scene.UpdateMixing(t, 30);
    EXPECT_EQ(Frames(), c.frames);
    EXPECT_EQ(scene.KeyCount(t), 7);
    EXPECT_EQ(Int(t, TrkF::ZeroWeighted), 0);  // restored
    EXPECT_EQ(Int(t, TrkF::SolveState), 1);    // the position stays
    // Each generated key is the projection of the solved point.
    double u, v;
    ASSERT_TRUE(scene.ProjectSolved(t, 18, &u, &v));
    int k = scene.FindKey(t, 18);
    if (c.direction == 0) {
      ASSERT_GE(k, 0);
      double ku, kv;
      scene.GetKey(t, k, &ku, &kv, true);
      EXPECT_NEAR(ku, u, 1e-6);
      EXPECT_NEAR(kv, v, 1e-6);
    }
  }
}

TEST_F(KeyMix, GenerationNeedsTheModeTwoKeysAndASolvedPath) {
  scene.autoSmooth = 1;
  ParallelPool* pool = ThePool;
  ThePool = nullptr;
  SetShotRange(0, 50);
  // Unsolved object: nothing, the ZWT flag unchanged.
  scene.keyAutogen = 2;
  int t = TwoKeys(0, 8);
  scene.UpdateMixing(t, 30);
  EXPECT_EQ(scene.KeyCount(t), 2);
  EXPECT_TRUE(calls().empty());  // kind 0 but smooth 0
  EXPECT_EQ(Int(t, TrkF::ZeroWeighted), 0);
  SolveCamera();
  // Mode 1 and a tracker that is not zero-weighted: smoothing instead.
  scene.keyAutogen = 1;
  scene.SetInt(3, A_TRACKER, t, TrkF::Smooth);
  scene.UpdateMixing(t, 30);
  EXPECT_EQ(scene.KeyCount(t), 2);
  EXPECT_EQ(Frames(), (std::vector<int>{29, 28, 31, 32}));
  // Three keys: no generation.
  calls().clear();
  scene.keyAutogen = 2;
  scene.SetKey(t, 40, 0.4, 0, true);
  scene.SetInt(0, A_TRACKER, t, TrkF::Smooth);
  scene.UpdateMixing(t, 40);
  EXPECT_EQ(scene.KeyCount(t), 3);
  EXPECT_TRUE(calls().empty());
  ThePool = pool;
}

TEST_F(KeyMix, ALockedTrackerIsLeftAlone) {
  scene.autoSmooth = 1;
  int t = Smoothed(0, 4);
  scene.SetDone(t, 1);
  scene.UpdateMixing(t, 50);
  EXPECT_TRUE(calls().empty());
}

}  // namespace
