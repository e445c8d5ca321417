// The tracker selection, lock and distance kinds over a real scene, fed by
// a test phase holding a hand-made solve and selection.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "phase/phasegraph.h"
#include "phase/phkinds.h"
#include "phase/tests/solvephase.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/tests/crankscene.h"

namespace {

enum Kind { kSelect = 5, kAdjSelect = 6, kPosLock = 8, kByType = 22, kKeepDist = 24 };
constexpr int kFeed = 21;  // the feeding solve takes the place of a kind not used here

class TrackerSelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPhaseMakerForTest(kFeed, MakeTestSolve);
    s.SetShotRange(0, 9);
    q().activeObject = s.cam;
    other = q().NewObject(1);
    q().SetInt(s.cam.row, A_OBJ, other.row, ObjF::Host);
    q().SetInt(0, A_OBJ, other.row, ObjF::Shot);
    for (int i = 0; i < 4; ++i) cams[i] = s.AddTracker(s.cam, 0, 9);
    for (int i = 0; i < 2; ++i) objs[i] = s.AddTracker(other, 0, 9);
    feed = NewPhase(&q(), kFeed);
  }
  void TearDown() override { SetPhaseMakerForTest(kFeed, nullptr); }
  QilI& q() { return s.scene; }
  std::unique_ptr<Phase> Obj(int row) { return std::unique_ptr<Phase>(GetPhaseObject(&q(), row)); }
  int Chain(int kind, int from) {
    const int r = NewPhase(&q(), kind);
    ConnectPhaseInput(&q(), r, 0, GetPhaseUniqueID(&q(), from));
    return r;
  }
  // Computes the row and answers the selection state of every tracker, as bits
  // in row order of cams then objs.
  int SelectedBits(int r) {
    auto p = Obj(r);
    EXPECT_EQ(p->Compute(), 1);
    int bits = 0, i = 0;
    for (int t : cams) bits |= (p->IsSelected(&t) ? 1 : 0) << i++;
    for (int t : objs) bits |= (p->IsSelected(&t) ? 1 : 0) << i++;
    return bits;
  }
  void FeedSelect(int mask) {
    auto p = Obj(feed);
    p->ClearSelection();
    for (int i = 0; i < 4; ++i)
      if (mask >> i & 1) p->SetSelected(&cams[i], true);
    for (int i = 0; i < 2; ++i)
      if (mask >> (4 + i) & 1) p->SetSelected(&objs[i], true);
  }

  CrankScene s;
  ObjRef other{-1};
  int cams[4] = {}, objs[2] = {};
  int feed = -1;
};

TEST_F(TrackerSelTest, StoredTrackersAllDeletedLeaveNothingSelected) {
  const int r = Chain(kSelect, feed);
  FeedSelect(0x3f);
  Obj(r)->SetInTrackerList(&objs[1], true);
  EXPECT_EQ(SelectedBits(r), 0x20);
  Str title;
  Obj(r)->GetTitle(&title);
  EXPECT_STREQ(title.Text(), "Select 1 Trackers");
  q().Delete(1, A_TRACKER, objs[1]);
  auto p = Obj(r);
  ASSERT_EQ(p->Compute(), 1);
  EXPECT_EQ(p->SelectedCount(), 0);
  for (int t : cams) EXPECT_FALSE(p->IsSelected(&t));
  EXPECT_FALSE(p->IsSelected(&objs[0]));
}

TEST_F(TrackerSelTest, AdjustSelectionActsOnTheTargetOnly) {
  FeedSelect(0x25);  // cams 0 and 2, objs 1
  struct Case {
    int mode;
    int want;
  } const cases[] = {{0, 0x0f}, {1, 0x0a}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const int r = Chain(kAdjSelect, feed);
    Obj(r)->SetParamInt(0, c.mode);
    EXPECT_EQ(SelectedBits(r), c.want);
  }
  auto none = Obj(Chain(kAdjSelect, feed));
  const ObjRef nobody{-1};
  none->SetTargetObject(&nobody);
  EXPECT_EQ(none->Compute(), 0);
}

// Cams 0, 1 solved once, 2 solved per frame, 3 unsolved; the feed selects
// cams 0, 2 and 3.
TEST_F(TrackerSelTest, SelectByTypeCombinesTheTestWithTheIncomingSelection) {
  auto f = Obj(feed);
  const Vector at{1, 2, 3};
  f->SetSolvedPos3D(&cams[0], &at, 1);
  f->SetSolvedPos3D(&cams[1], &at, 1);
  f->SetSolvedPos3D(&cams[2], &at, 2);
  FeedSelect(0x0d);
  struct Case {
    int type, op, invert;
    int want;
  } const cases[] = {
      {10, 2, 1, 0x08},                   // must be unsolved: only cam 3
      {10, 0, 0, 0x07},                   // only solved: both solve states
      {6, 0, 0, 0x04},                    // mo-cap: per-frame only
      {6, 1, 0, 0x0d},                    // also mo-cap: the incoming set
      {10, 2, 0, 0x05}, {0, 0, 1, 0x00},  // not of type All: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 100 + c.op * 10 + c.invert);
    const int r = Chain(kByType, feed);
    auto p = Obj(r);
    EXPECT_EQ(p->GetParamInt(2), 10);  // Solved by default
    p->SetParamInt(0, c.op);
    p->SetParamInt(1, c.invert);
    p->SetParamInt(2, c.type);
    EXPECT_EQ(SelectedBits(r), c.want);
  }
}

// One tracker per type (index = type; 11, stereo, has none: the shot is not
// stereo), each with only its own mark. Distance implies Linked and Mo-cap
// implies Solved.
TEST_F(TrackerSelTest, EachTypeTestPicksItsTrackers) {
  const ObjRef third = q().NewObject(1);
  q().SetInt(s.cam.row, A_OBJ, third.row, ObjF::Host);
  q().SetInt(0, A_OBJ, third.row, ObjF::Shot);
  int t[15];
  for (int i = 1; i < 15; ++i) {
    t[i] = s.AddTracker(third, 0, 9);
    q().SetInt(0, A_TRACKER, t[i], TrkF::IsExported);  // new trackers are exported
    q().SetInt(0, A_TRACKER, t[i], TrkF::BlipSource);  // and not from a blip, bit 31 set
  }
  auto f = Obj(feed);
  const Vector at{1, 2, 3};
  q().SetInt(1, A_TRACKER, t[1], TrkF::AxisLocks);
  q().SetDouble(3, A_TRACKER, t[2], TrkF::Dist);
  q().SetInt(t[1], A_TRACKER, t[2], TrkF::Opposite);
  q().SetInt(1, A_TRACKER, t[3], TrkF::IsExported);
  q().SetInt(1, A_TRACKER, t[4], TrkF::IsFar);
  q().SetInt(t[3], A_TRACKER, t[5], TrkF::Opposite);
  f->SetSolvedPos3D(&t[6], &at, 2);
  q().SetInt(0x10, A_TRACKER, t[7], TrkF::AxisLocks);  // pegged, no axis
  q().SetInt(1, A_TRACKER, t[8], TrkF::Polarity);
  q().SetInt(1, A_TRACKER, t[9], TrkF::IsSeed);
  f->SetSolvedPos3D(&t[10], &at, 1);
  q().SetInt(static_cast<int>(0x80000000u), A_TRACKER, t[12], TrkF::BlipSource);
  q().SetInt(1, A_TRACKER, t[13], TrkF::FarRequest);
  q().SetInt(1, A_TRACKER, t[14], TrkF::ZeroWeighted);
  for (int type = 0; type < 15; ++type) {
    SCOPED_TRACE(type);
    std::set<int> want;
    for (int i = 1; i < 15; ++i)
      if (type == 0 || i == type) want.insert(t[i]);
    if (type == 11) want.clear();
    if (type == 5) want.insert(t[2]);
    if (type == 10) want.insert(t[6]);
    auto p = Obj(Chain(kByType, feed));
    p->SetTargetObject(&third);
    p->SetParamInt(2, type);
    ASSERT_EQ(p->Compute(), 1);
    std::set<int> got;
    for (int i = 1; i < 15; ++i)
      if (p->IsSelected(&t[i])) got.insert(t[i]);
    EXPECT_EQ(got, want);
  }
}

// The scene locks cams 0 and 1 on X and Z; the feed locks every tracker
// on Y. Suppressing and then reintroducing gives the scene's locks back;
// the other object's trackers keep the feed's answer throughout.
TEST_F(TrackerSelTest, SuppressThenReintroduceGivesTheScenesLocksBack) {
  for (int i = 0; i < 2; ++i) q().SetInt(0x15, A_TRACKER, cams[i], TrkF::AxisLocks);  // pegged too
  auto f = Obj(feed);
  for (int t : cams) f->SetAxisLocks(&t, 2);
  for (int t : objs) f->SetAxisLocks(&t, 2);
  const int off = Chain(kPosLock, feed);
  const int on = Chain(kPosLock, off);
  Obj(on)->SetParamInt(0, 1);
  auto down = Obj(off), up = Obj(on);
  Str title;
  up->GetTitle(&title);
  EXPECT_STREQ(title.Text(), "Enable Position Locks");
  const int want[4] = {5, 5, 0, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(down->GetAxisLocks(&cams[i]), 0) << i;
    EXPECT_EQ(up->GetAxisLocks(&cams[i]), want[i]) << i;
  }
  EXPECT_EQ(up->GetAxisLocks(&objs[0]), 2);
}

TEST_F(TrackerSelTest, DistancesChangeOnlyWhenAskedAndOnlyForTheAffected) {
  for (int t : cams) q().SetDouble(3.5, A_TRACKER, t, TrkF::Dist);
  FeedSelect(0x02);
  struct Case {
    int distance, affect, mode;
    double want0, want1;
  } const cases[] = {
      {0, 1, 0, 3.5, 3.5},  // distances untouched without the box
      {1, 1, 0, 0, 0},
      {1, 0, 0, 3.5, 0},    // selected only
      {1, 1, 1, 3.5, 3.5},  // reintroduced from the scene
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance * 100 + c.affect * 10 + c.mode);
    auto p = Obj(Chain(kPosLock, feed));
    p->SetParamInt(0, c.mode);
    p->SetParamInt(1, c.affect);
    p->SetParamInt(2, c.distance);
    EXPECT_EQ(p->GetTrackerDist(&cams[0]), c.want0);
    EXPECT_EQ(p->GetTrackerDist(&cams[1]), c.want1);
  }
}

// Cams 0 and 1 are linked, 3 apart in the solve; cam 2 is linked to a
// tracker of the other object; cam 3 is linked to cam 0 but locked on all
// three axes.
TEST_F(TrackerSelTest, PreserveDistanceScalesTheSolvedDistanceOfQualifyingPairs) {
  auto f = Obj(feed);
  const Vector a{0, 0, 0}, b{0, 3, 0};
  f->SetSolvedPos3D(&cams[0], &a, 1);
  f->SetSolvedPos3D(&cams[1], &b, 1);
  f->SetSolvedPos3D(&cams[2], &a, 1);
  f->SetSolvedPos3D(&cams[3], &b, 1);
  f->SetSolvedPos3D(&objs[0], &b, 1);
  const int links[4][2] = {
      {cams[0], cams[1]}, {cams[1], cams[0]}, {cams[2], objs[0]}, {cams[3], cams[0]}};
  for (const auto& l : links) {
    q().SetDouble(10, A_TRACKER, l[0], TrkF::Dist);
    f->SetOpposite(&l[0], &l[1]);
  }
  f->SetAxisLocks(&cams[3], 7);
  auto p = Obj(Chain(kKeepDist, feed));
  p->SetParamDouble(1, 2);
  const double want[4] = {6, 6, 10, 10};
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(p->GetTrackerDist(&cams[i]), want[i]) << i;
  p->SetParamInt(0, 0);  // selected only, and none is
  EXPECT_DOUBLE_EQ(p->GetTrackerDist(&cams[0]), 10);
}

}  // namespace
