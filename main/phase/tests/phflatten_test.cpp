// The flatten and linearise kinds over a real scene, fed by a test phase
// holding a hand-made solve.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "phase/phasegraph.h"
#include "phase/phkinds.h"
#include "phase/tests/solvephase.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/tests/crankscene.h"

namespace {

enum Kind { kFlattenFov = 19, kFlattenPath = 20, kLinearPath = 45 };
constexpr int kFeed = 21;  // the feeding solve takes the place of a kind not used here
constexpr int kLast = 29;

// A feed whose camera is one of a stereo pair with object row 5.
class StereoFeed : public TestSolvePhase {
 public:
  using TestSolvePhase::TestSolvePhase;
  bool IsStereo(const ObjRef* o) override { return o->row == 0 || o->row == 5; }
  ObjRef GetStereoPartner(const ObjRef* o) override { return ObjRef{o->row == 0 ? 5 : 0}; }
};
Phase* MakeStereoFeed(QilScene* s, int r) { return new StereoFeed(s, r); }

class FlattenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPhaseMakerForTest(kFeed, MakeStereoFeed);
    s.SetShotRange(0, kLast);
    q().activeObject = s.cam;
    feed = NewPhase(&q(), kFeed);
    const HexKey none{};  // no seed path: only the feed's keys come in
    for (int f = 0; f <= kLast; ++f) q().SetObjPathKey(s.cam, f, &none, kPathSeed);
  }
  void TearDown() override { SetPhaseMakerForTest(kFeed, nullptr); }
  QilI& q() { return s.scene; }
  std::unique_ptr<Phase> Obj(int row) { return std::unique_ptr<Phase>(GetPhaseObject(&q(), row)); }
  std::unique_ptr<Phase> Fed(int kind, int start, int stop, int blendIn, int blendOut) {
    const int r = NewPhase(&q(), kind);
    ConnectPhaseInput(&q(), r, 0, GetPhaseUniqueID(&q(), feed));
    auto p = Obj(r);
    p->SetParamInt(0, start);
    p->SetParamInt(1, stop);
    p->SetParamInt(2, blendIn);
    p->SetParamInt(3, blendOut);
    return p;
  }
  void Key(int f, const Vector& p) {
    const HexKey k{p.x, p.y, p.z, 0.1, 0.2, 0.3, 2, 0x700};
    Obj(feed)->SetPathKey(&s.cam, f, &k, kPathSolved);
  }
  Vector At(Phase* p, int f, int* state = nullptr) {
    HexKey k{};
    const int st = p->GetPathKey(&s.cam, f, &k, kPathSolved);
    if (state) *state = st;
    return Vector{k.x, k.y, k.z};
  }

  CrankScene s;
  int feed = -1;
};

TEST_F(FlattenTest, TheRangeIsClampedIntoTheShotWhenAParameterChanges) {
  auto p = Fed(kFlattenPath, 10, 5, 0, 0);
  p->OnParamChanged();
  EXPECT_EQ(p->GetParamInt(0), 5);
  EXPECT_EQ(p->GetParamInt(1), 5);
  p->SetParamInt(1, 500);
  p->OnParamChanged();
  EXPECT_EQ(p->GetParamInt(1), kLast);
}

// Frames 10-13 at x = 0, 4, 8, 12 flattened to x = 100 with blends of 3:
// the in-blend's 1/4, 2/4, 3/4 win over the out-blend; only the last frame
// takes the out-blend's 1/4. With no blends every frame is the target.
TEST_F(FlattenTest, BlendWeightsFavourTheInBlendAndZeroBlendsHitTheTarget) {
  for (int f = 10; f <= 13; ++f) Key(f, {4.0 * (f - 10), 1, 2});
  struct Case {
    int blend;
    double want[4];
  } const cases[] = {{3, {25, 4 + 0.5 * 96, 8 + 0.75 * 92, 12 + 0.25 * 88}},
                     {0, {100, 100, 100, 100}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blend);
    auto p = Fed(kFlattenPath, 10, 13, c.blend, c.blend);
    p->SetParamInt(4, 0);  // the manual point
    p->SetParamDouble(5, 100);
    p->SetParamDouble(6, 1);
    p->SetParamDouble(7, 2);
    ASSERT_EQ(p->Compute(), 1);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(At(p.get(), 10 + i).x, c.want[i]) << i;
    HexKey k{};
    p->GetPathKey(&s.cam, 11, &k, kPathSolved);
    EXPECT_EQ(k.keyTypes, 0x7);  // positions keyed linear
    EXPECT_EQ(k.pan, 0.2);
  }
}

TEST_F(FlattenTest, AutomaticPathTakesTheAverageAndSkipsFramesWithoutAKey) {
  Key(10, {0, 0, 0});
  Key(12, {6, 3, 9});
  auto p = Fed(kFlattenPath, 10, 12, 0, 0);
  ASSERT_EQ(p->Compute(), 1);
  EXPECT_EQ(p->GetParamDouble(5), 3);
  EXPECT_EQ(p->GetParamDouble(7), 4.5);
  int state = -1;
  At(p.get(), 11, &state);
  EXPECT_EQ(state, 0);  // no input key: not written
  EXPECT_EQ(At(p.get(), 12).y, 1.5);
  auto empty = Fed(kFlattenPath, 20, 25, 0, 0);
  s.lines.clear();
  EXPECT_EQ(empty->Compute(), 0);
  EXPECT_TRUE(s.Printed("Flatten Path with no valid positions"));
}

TEST_F(FlattenTest, AddedSoftLocksCoverTheRangeAndTheAnyLockSaysSo) {
  auto p = Fed(kFlattenPath, 10, 20, 0, 0);
  EXPECT_EQ(p->GetSoftLockBits(&s.cam, 15) & 7, 0);  // Unchanged by default
  p->SetParamInt(8, 0);
  for (int f : {9, 10, 20, 21})
    EXPECT_EQ(p->GetSoftLockBits(&s.cam, f) & 7, f >= 10 && f <= 20 ? 7 : 0) << f;
  EXPECT_EQ(p->GetSoftAnyLock(&s.cam) & 0x7007, 0x7007);
  p->SetParamInt(8, 1);
  EXPECT_EQ(p->GetSoftAnyLock(&s.cam) & 0x7007, 0x0007);  // on every frame
}

// Frames 10-14 flattened; frame 12 has no FOV coming in and takes the
// target itself even inside the blend; the frames outside the range are
// filled from the keys.
TEST_F(FlattenTest, FlattenFovWritesTheTargetWhereNoFovComesIn) {
  auto f = Obj(feed);
  for (int i = 0; i <= kLast; ++i)
    if (i != 12) f->SetSolvedFOVKey(&s.cam, i, 2, 0.5);
  auto p = Fed(kFlattenFov, 10, 14, 3, 3);
  p->SetParamInt(4, 0);
  p->SetParamDouble(5, 0.9);
  ASSERT_EQ(p->Compute(), 1);
  double fov = 0;
  ASSERT_EQ(p->GetSolvedFOVKey(&s.cam, 12, &fov), 2);
  EXPECT_DOUBLE_EQ(fov, 0.9);
  ASSERT_EQ(p->GetSolvedFOVKey(&s.cam, 10, &fov), 2);
  EXPECT_DOUBLE_EQ(fov, 0.5 + 0.25 * 0.4);
  p->SetParamInt(4, 1);
  ASSERT_EQ(p->Compute(), 1);
  EXPECT_DOUBLE_EQ(p->GetParamDouble(5), 0.5);  // the average of the valid frames
}

TEST_F(FlattenTest, FlattenFovMakesTheTargetAndItsStereoPartnerZoom) {
  auto p = Fed(kFlattenFov, 0, kLast, 0, 0);
  const ObjRef partner{5}, stranger{3};
  EXPECT_EQ(p->GetLensMode(&s.cam), 2);
  EXPECT_EQ(p->GetLensMode(&partner), 2);
  EXPECT_EQ(p->GetLensMode(&stranger), Obj(feed)->GetLensMode(&stranger));
}

TEST_F(FlattenTest, LinearizeMovesPositionsOntoTheirLine) {
  // Points on the line (t, 2t, -t) at t = 0..4, frame 12 pushed off it.
  for (int i = 0; i <= 4; ++i) Key(10 + i, {1.0 * i, 2.0 * i, -1.0 * i});
  Key(12, {2, 4 + 0.6, -2 + 1.2});  // off the line along (0, 1, 2)
  auto p = Fed(kLinearPath, 10, 14, 0, 0);
  ASSERT_EQ(p->Compute(), 1);
  for (int i = 0; i <= 4; ++i) {
    const Vector v = At(p.get(), 10 + i);
    // On the fitted line: the off-line push is perpendicular, so the line
    // is the original one (up to the push's pull on the mean).
    // Four refinements from the Y axis leave the direction within 1e-6.
    EXPECT_NEAR(v.y - 2 * v.x, 0.6 / 5, 1e-5) << i;
    EXPECT_NEAR(v.z + v.x, 1.2 / 5, 1e-5) << i;
  }
}

TEST_F(FlattenTest, LinearizeLeavesCollinearPositionsWhereTheyAre) {
  for (int i = 0; i <= 4; ++i) Key(10 + i, {3.0 * i, 1.0 - i, 0.5 * i});
  auto p = Fed(kLinearPath, 10, 14, 0, 0);
  ASSERT_EQ(p->Compute(), 1);
  for (int i = 0; i <= 4; ++i) {
    const Vector v = At(p.get(), 10 + i);
    EXPECT_NEAR(v.x, 3.0 * i, 1e-12);
    EXPECT_NEAR(v.y, 1.0 - i, 1e-12);
    EXPECT_NEAR(v.z, 0.5 * i, 1e-12);
  }
}

// One valid frame, or several in one place, give no line: the path stays as
// the input has it, with no NaN written.
TEST_F(FlattenTest, LinearizeWithoutTwoDistinctPositionsLeavesThePath) {
  struct Case {
    int frames;
  } const cases[] = {{1}, {3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    for (int i = 0; i < c.frames; ++i) Key(10 + i, {1, 2, 3});
    auto p = Fed(kLinearPath, 10, 14, 0, 0);
    ASSERT_EQ(p->Compute(), 1);
    for (int i = 0; i < c.frames; ++i) {
      const Vector v = At(p.get(), 10 + i);
      HexKey k{};
      p->GetPathKey(&s.cam, 10 + i, &k, kPathSolved);
      EXPECT_EQ(k.keyTypes, 0x700);  // the input's own key, not rewritten
      EXPECT_EQ(v.x, 1);
      EXPECT_EQ(v.y, 2);
      EXPECT_EQ(v.z, 3);
    }
  }
}

TEST_F(FlattenTest, RefineLineDirectionFindsTheSlopeOfEachAxis) {
  const Vector pts[3] = {{0, 0, 0}, {1, 2, 2}, {2, 4, 4}};
  const Vector m{1, 2, 2};
  Vector d{1, 0, 0};
  d = RefineLineDirection(pts, 3, m, d);
  EXPECT_NEAR(d.x, 1.0 / 3, 1e-12);
  EXPECT_NEAR(d.y, 2.0 / 3, 1e-12);
  EXPECT_NEAR(d.z, 2.0 / 3, 1e-12);
  const Vector same[2] = {m, m};
  const Vector kept = RefineLineDirection(same, 2, m, d);
  EXPECT_EQ(kept.x, d.x);  // no spread: no 0/0
  EXPECT_FALSE(std::isnan(kept.y));
}

}  // namespace
