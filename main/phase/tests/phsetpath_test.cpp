// The set-path and scene-transform kinds over a real scene, fed by a test
// phase holding a hand-made solve.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/transform.h"
#include "phase/phasegraph.h"
#include "phase/phkinds.h"
#include "phase/tests/solvephase.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/tests/crankscene.h"

namespace {

enum Kind { kSetPath = 46, kTransform = 50 };

class SetPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPhaseMakerForTest(kTestSolveKind, MakeTestSolve);
    s.SetShotRange(0, 9);
    q().activeObject = s.cam;
    solve = NewPhase(&q(), kTestSolveKind);
    auto p = Obj(solve);
    const Transform pose{{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3}};
    p->SetSolvedPose(&s.cam, 2, &pose, 2, 0);
    p->SetSolvedPose(&s.cam, 4, &pose, 1, 0);  // a valid entry, not a key
    trk = s.AddTracker(s.cam, 0, 9);
    p->SetSolvedPos3D(&trk, &at, 1);
  }
  void TearDown() override { SetPhaseMakerForTest(kTestSolveKind, nullptr); }
  QilI& q() { return s.scene; }
  std::unique_ptr<Phase> Obj(int row) { return std::unique_ptr<Phase>(GetPhaseObject(&q(), row)); }
  std::unique_ptr<Phase> Fed(int kind) {
    const int r = NewPhase(&q(), kind);
    ConnectPhaseInput(&q(), r, 0, GetPhaseUniqueID(&q(), solve));
    return Obj(r);
  }
  // Only the channels in the mask enabled.
  void Enable(Phase* p, int mask) {
    for (int c = 0; c < 6; ++c) p->SetParamInt(7 + c, (mask >> c) & 1);
  }
  void ExpectTrackerAt(Phase* p, const Vector& want) {
    const Vector got = p->GetSolvedPos3D(&trk);
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
    EXPECT_NEAR(got.z, want.z, 1e-9);
  }

  CrankScene s;
  int solve = -1, trk = -1;
  Vector at{2, 5, -1};
};

// X alone on a frame whose entry is not a key: a key of X only, the other
// channels still marked not keyed.
TEST_F(SetPathTest, OneChannelOnAnEntryThatIsNotAKeyKeysThatChannelOnly) {
  struct Case {
    int frame;
    int keyType;
    int word;
  } const cases[] = {{4, 0, 0x3e00}, {4, 1, 0x3e01}, {2, 1, 0x0001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame * 10 + c.keyType);
    auto p = Fed(kSetPath);
    p->SetParamInt(0, c.frame);
    Enable(p.get(), 1);
    p->SetParamDouble(1, 7.5);
    p->SetParamInt(14, c.keyType);
    ASSERT_EQ(p->Compute(), 1);
    HexKey k{};
    ASSERT_EQ(p->GetPathKey(&s.cam, c.frame, &k, kPathSolved), 2);
    EXPECT_EQ(k.x, 7.5);
    EXPECT_EQ(k.y, 2);
    EXPECT_EQ(k.keyTypes, c.word);
  }
}

TEST_F(SetPathTest, AFrameWithoutAnEntryTakesOnlyAWholePose) {
  auto p = Fed(kSetPath);
  p->SetParamInt(0, 7);
  const HexKey none{};  // no seed either
  q().SetObjPathKey(s.cam, 7, &none, kPathSeed);
  Enable(p.get(), 0x3e);
  s.lines.clear();
  EXPECT_EQ(p->Compute(), 0);
  EXPECT_TRUE(s.Printed("No existing solution to modify"));
  Enable(p.get(), 0x3f);
  for (int c = 1; c <= 3; ++c) p->SetParamDouble(c, c * 10.0);
  ASSERT_EQ(p->Compute(), 1);
  HexKey k{};
  ASSERT_EQ(p->GetPathKey(&s.cam, 7, &k, kPathSolved), 2);
  EXPECT_EQ(k.z, 30);
}

// Carrying the scene with a changed position only moves everything by the
// difference, without turning.
TEST_F(SetPathTest, CarryingTheSceneMovesItByThePositionChange) {
  auto p = Fed(kSetPath);
  p->SetParamInt(0, 2);
  Enable(p.get(), 7);
  for (int c = 1; c <= 3; ++c) p->SetParamDouble(c, c + 10.0);  // (11, 12, 13): +10 each
  p->SetParamInt(13, 1);
  ASSERT_EQ(p->Compute(), 1);
  ExpectTrackerAt(p.get(), {at.x + 10, at.y + 10, at.z + 10});
}

TEST_F(SetPathTest, TransformSceneScalesAboutTheOriginAndOffsetsByItsMode) {
  struct Case {
    int around;
    Vector want;
  } const cases[] = {{1, {4, 10, -2}}, {0, {5, 10, -2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.around);
    auto p = Fed(kTransform);
    EXPECT_EQ(p->GetParamDouble(7), 1.0);
    EXPECT_EQ(p->GetParamInt(8), 1);
    p->SetParamDouble(1, 1);
    p->SetParamDouble(7, 2);
    p->SetParamInt(8, c.around);
    ASSERT_EQ(p->Compute(), 1);
    ExpectTrackerAt(p.get(), c.want);
  }
}

// In axis mode 1 the row labelled "Y Position" edits the internal Z and
// "Z Position" shows the internal Y negated; in mode 0 as stored.
TEST_F(SetPathTest, PositionRowsFollowTheAxisMode) {
  for (int kind : {kSetPath, kTransform}) {
    SCOPED_TRACE(kind);
    std::unique_ptr<Phase> p(CreatePhaseOfKind(kind, nullptr, -1));
    ParamDef d;
    ASSERT_TRUE(p->FindParamDef(3, &d, 1));
    EXPECT_STREQ(d.label, "Y Position");
    EXPECT_EQ(p->GetParamSign(3, 1), 1.0);
    ASSERT_TRUE(p->FindParamDef(2, &d, 1));
    EXPECT_STREQ(d.label, "Z Position");
    EXPECT_EQ(p->GetParamSign(2, 1), -1.0);
    EXPECT_EQ(p->GetParamSign(2, 2), 1.0);
    ASSERT_TRUE(p->FindParamDef(2, &d, 0));
    EXPECT_STREQ(d.label, "Y Position");
  }
}

}  // namespace
