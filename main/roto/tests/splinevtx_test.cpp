// Control-point tracks of roto splines: absolute and stored positions,
// keying and re-deriving, bad frames and positions, and the lock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "camview/tests/camtest.h"
#include "roto/tests/rotohelp.h"
#include "scene/sceneaxs.h"

namespace {

double gClock = 0;
int gSounds = 0;
std::vector<std::string> gPosted;

class SplineVtxTest : public CamTest {
 protected:
  void SetUp() override {
    CamTest::SetUp();
    gClock = 10;
    gSounds = 0;
    gPosted.clear();
    SetLockoutHooks(LockoutHooks{[] { return gClock; }, [] { ++gSounds; },
                                 [](QilI*, const char* text) { gPosted.emplace_back(text); }});
    sp = AddRotoSpline(scene, cam.row, {{1, 0}, {0, 1}});
    // Centre (0.5, 0), handle a quarter turn and twice as long.
    Store(0, 0, 0.5f, 0);
    Store(1, 0, 0, 2);
  }
  void TearDown() override {
    ResetLockoutHooks();
    CamTest::TearDown();
  }
  void Store(int k, int frame, float u, float v) {
    const RotoKey key{1, u, v};
    scene.Set(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, sp, k, frame);
  }
  std::pair<double, double> At(int k, int frame, bool stored = false) {
    double u, v;
    scene.GetSplineVertexUV(sp, k, frame, stored, &u, &v);
    return {u, v};
  }
  int Length(int k) { return scene.GetSafeCount(A_SPLINEVTX, sp, k); }
  int sp = -1;
};

TEST_F(SplineVtxTest, AbsolutePositionsFollowCentreAndHandle) {
  const struct {
    int k, frame;
    bool stored;
    double u, v;
  } cases[] = {
      {0, 0, false, 0.5, 0}, {1, 0, false, 0.5, 2}, {1, 0, true, 0, 2},
      {2, 0, false, 0.5, 2},  // local (1, 0): along the handle
      {3, 0, false, -1.5, 0}, // local (0, 1): a quarter turn further
      {3, 50, false, -1.5, 0}, // past the track's end: its last element
      {9, 0, false, 0, 0},    {-1, 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    const auto p = At(c.k, c.frame, c.stored);
    EXPECT_NEAR(p.first, c.u, 1e-6) << c.k << "@" << c.frame;
    EXPECT_NEAR(p.second, c.v, 1e-6) << c.k << "@" << c.frame;
  }
  // Writing an absolute position and reading it back round-trips.
  scene.SetSplineVertexUV(sp, 2, 0, 0.25, -0.75, true, false);
  const auto p = At(2, 0);
  EXPECT_NEAR(p.first, 0.25, 1e-6);
  EXPECT_NEAR(p.second, -0.75, 1e-6);
}

// The whole outline at once is each control point's absolute position,
// exactly: at keyed frames, past a track's end, with a centre keyed later
// than the outline, and with an empty track (0, 0).
TEST_F(SplineVtxTest, TheOutlineIsEachPointsPosition) {
  Store(2, 3, 0.25f, -1.5f);
  Store(0, 6, -0.75f, 0.125f);
  scene.NewList(DT_ROTOKEY, nullptr, sizeof(RotoKey), A_SPLINEVTX, sp, 4);  // no keys
  for (int frame : {0, 2, 3, 6, 40}) {
    std::vector<std::pair<double, double>> outline;
    scene.GetSplineOutlineUV(sp, frame, &outline);
    ASSERT_EQ(outline.size(), 3u) << frame;
    for (int k = 2; k < 5; ++k) {
      EXPECT_EQ(outline[k - 2], At(k, frame)) << k << "@" << frame;
    }
    EXPECT_EQ(outline[2], std::make_pair(0.0, 0.0));
  }
  std::vector<std::pair<double, double>> none{{1, 1}};
  scene.GetSplineOutlineUV(-1, 0, &none);
  EXPECT_TRUE(none.empty());
}

TEST_F(SplineVtxTest, KeyPastTheEndFillsTheGapLinearly) {
  scene.SetInt(0, A_SCENE, ScnF::RotoChanges);
  scene.SetSplineVertexUV(sp, 0, 4, 4.5, 8, true, false);
  ASSERT_EQ(Length(0), 5);
  EXPECT_EQ(scene.GetSplinesChanged(), 1);
  for (int f = 0; f < 5; ++f) {
    EXPECT_NEAR(At(0, f).first, 0.5 + f, 1e-6) << f;
    EXPECT_NEAR(At(0, f).second, 2.0 * f, 1e-6) << f;
    EXPECT_EQ(scene.IsSplineVertexKeyed(sp, 0, f), f == 0 || f == 4) << f;
  }
  EXPECT_FALSE(scene.IsSplineVertexKeyed(sp, 0, 5));
  // Unkeying the last key leaves the first one's values everywhere; no key
  // at all derives to (0, 0).
  scene.UnkeySplineVertex(sp, 0, 4);
  EXPECT_NEAR(At(0, 3).first, 0.5, 1e-6);
  scene.UnkeySplineVertex(sp, 0, 0);
  EXPECT_EQ(At(0, 2).first, 0);
  EXPECT_EQ(At(0, 2).second, 0);
}

TEST_F(SplineVtxTest, BadFramesAndPositionsWriteNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const struct {
    int k, frame;
    double u, v;
  } cases[] = {
      {2, -1, 0, 0}, {2, 1 << 20, 0, 0}, {2, 2147483647, 0, 0}, {2, 1, nan, 0}, {2, 1, 0, inf}, {7, 0, 0, 0},
  };
  for (const auto& c : cases) {
    scene.SetSplineVertexUV(sp, c.k, c.frame, c.u, c.v, true, true);
    EXPECT_EQ(Length(2), 1) << c.frame;
    EXPECT_NEAR(At(2, 0, true).first, 1, 1e-6) << c.frame;
  }
  scene.SetSplineVertexUV(-1, 2, 0, 0, 0, true, true);
  scene.SetSplineVertexUV(99, 2, 0, 0, 0, true, true);
}

TEST_F(SplineVtxTest, LockedSplineRefusesAndBeepsOncePerInterval) {
  scene.SetInt(1, A_SPLINE, sp, SplF::Lock);
  scene.SetSplineVertexUV(sp, 2, 0, 3, 3, true, true);
  gClock += 1.0;
  scene.UnkeySplineVertex(sp, 0, 0);
  EXPECT_NEAR(At(2, 0, true).first, 1, 1e-6);
  EXPECT_TRUE(scene.IsSplineVertexKeyed(sp, 0, 0));
  ASSERT_EQ(gPosted.size(), 2u);
  EXPECT_EQ(gPosted[0], "Trying to change something that is locked!");
  EXPECT_EQ(gSounds, 1);
  gClock += 0.3;  // 1.3 s after the first beep
  scene.SetSplineVertexUV(sp, 2, 0, 3, 3, true, true);
  EXPECT_EQ(gSounds, 2);
}

}  // namespace
