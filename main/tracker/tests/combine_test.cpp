// Combining the selected trackers into a new one, and merging one tracker
// into another: the refusals, the best tracker's settings, the per-frame
// merge and the 3-D data.
#include <gtest/gtest.h>

#include <string>

#include "platform/dlghook.h"
#include "tracker/tests/opsscene.h"
#include "tracker/trackerops.h"

namespace {

// Covers three routes: CombineSelected builds a new last row from the selected trackers and
// deletes them, CombineTrackers merges one row into another and keeps the source, and
// CombineSelectedCommand wraps the first in an undo unit and a message box. CombineSelected
// returns 1 on success and a negative code on refusal. It works on the scene's selection, so each
// test has to control what is selected, and the result is read from row TrackerCount() - 1.
class Combine : public OpsScene {
 protected:
  // A selected tracker valid over frames 0 .. valid - 1; supervised ones
  // (blip number -1) score above the automatic ones (blip number 5).
  int Selected(int valid, bool supervised) {
    int t = Tracked(0, valid - 1);
    scene.SetInt(supervised ? -1 : 5, A_TRACKER, t, TrkF::BlipSource);
    scene.SetSelected(t, 1);
    return t;
  }
  // Refused trackers stay selected, and so does a combined result; either would join the next
  // combination unless cleared.
  void DeselectAll() {
    for (int t = 0; t < scene.TrackerCount(); ++t) scene.SetSelected(t, 0);
  }
};

// Three trackers in score order A (supervised), B (20 frames), C (10).
struct ConflictCase {
  const char* what;
  // 0 means no distance. An unset tracker may precede set ones in score order, as in 0 5 5, but
  // not follow one, as in 0 5 0.
  double dist[3];
  // -1 means no link. The same order rule holds: -1 7 7 combines into 7, while 7 -1 is refused.
  int target[3];
  // In 9, the 8 added to lock 1 makes it a lock to zero, so lock positions 1 and 2 no longer
  // conflict. An unlocked third tracker does not conflict with locked ones, unlike an unset
  // distance.
  int locks[3];
  double lockX[3];
  int wantFar[3];
  int result;
};

TEST_F(Combine, ConflictsAreRefusedWithTheirCodes) {
  const ConflictCase cases[] = {
      {"far and normal", {0, 0, 0}, {-1, -1, -1}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, -2},
      {"x locks 1 and 2", {0, 0, 0}, {-1, -1, -1}, {1, 1, 0}, {1, 2, 0}, {0, 0, 0}, -3},
      {"zero locks agree", {0, 0, 0}, {-1, -1, -1}, {9, 9, 0}, {1, 2, 0}, {0, 0, 0}, 1},
      {"distances 0 5 0", {0, 5, 0}, {-1, -1, -1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, -4},
      {"distances 0 5 5", {0, 5, 5}, {-1, -1, -1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1},
      {"targets -1 7 7", {0, 0, 0}, {-1, 7, 7}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1},
      {"targets 7 -1", {0, 0, 0}, {7, -1, -1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, -5},
  };
  for (const ConflictCase& c : cases) {
    SCOPED_TRACE(c.what);
    DeselectAll();
    // Supervision ranks first, then the number of valid frames, so the array index is also the
    // score order that the cases rely on.
    int t[3] = {Selected(30, true), Selected(20, false), Selected(10, false)};
    for (int i = 0; i < 3; ++i) {
      scene.SetDouble(c.dist[i], A_TRACKER, t[i], TrkF::Dist);
      scene.SetInt(c.target[i], A_TRACKER, t[i], TrkF::Opposite);
      scene.SetInt(c.locks[i], A_TRACKER, t[i], TrkF::AxisLocks);
      Vector lp{c.lockX[i], 0, 0};
      scene.Set(DT_VECTOR, &lp, sizeof lp, A_TRACKER, t[i], TrkF::LockPos);
      scene.SetInt(c.wantFar[i], A_TRACKER, t[i], TrkF::FarRequest);
    }
    const int before = scene.TrackerCount();
    ASSERT_EQ(scene.CombineSelected(), c.result);
    if (c.result == -2) { EXPECT_EQ(scene.TrackerCount(), before); }  // nothing written yet
    // The row count is checked only for -2 among the refusals, because one such as -4 can come
    // after the new row exists; removing that row is left to the caller's cancelled hold.
    if (c.result != 1) continue;
    const int n = scene.TrackerCount() - 1;
    // Three sources go and one result comes, a net loss of two.
    EXPECT_EQ(scene.TrackerCount(), before - 2);
    EXPECT_EQ(scene.SelectedCount(), 1);
    EXPECT_EQ(scene.GetSelected(0), n);
    EXPECT_EQ(Int(n, TrkF::IsDone), 1);
    EXPECT_EQ(scene.GetDouble(A_TRACKER, n, TrkF::Dist), c.dist[2] == 5 ? 5 : 0);
    // In each accepted case the last tracker carries the agreed link, so it serves as the expected
    // value.
    EXPECT_EQ(Int(n, TrkF::Opposite), c.target[2]);
    if (c.locks[0]) {
      EXPECT_EQ(Int(n, TrkF::AxisLocks), 1);
      EXPECT_EQ(Vec(n, TrkF::LockPos).x, 0);  // zero locks count as 0
    }
  }
}

TEST_F(Combine, FewerThanTwoSelectedIsRefused) {
  EXPECT_EQ(scene.CombineSelected(), -1);
  Selected(5, true);
  EXPECT_EQ(scene.CombineSelected(), -1);
}

TEST_F(Combine, TheSupervisedTrackerGivesTheNameAndSettings) {
  // The automatic tracker has the lower row and eight times the frames, yet must lose to the
  // supervised one.
  int automatic = Selected(40, false);
  int supervised = Selected(5, true);
  scene.SetName(supervised, "Corner");
  scene.SetType(supervised, 2);
  scene.SetSmooth(supervised, 7);
  scene.SetName(automatic, "Auto3");
  ASSERT_EQ(scene.CombineSelected(), 1);
  const int n = scene.TrackerCount() - 1;
  Str name;
  scene.GetString(&name, A_TRACKER, n, TrkF::Name);
  EXPECT_STREQ(name.Text(), "Corner");
  EXPECT_EQ(Int(n, TrkF::Kind), 2);
  EXPECT_EQ(Int(n, TrkF::Smooth), 7);
  EXPECT_EQ(Int(n, TrkF::BlipSource), -1);
}

TEST_F(Combine, FramesMergeByWeightOrPlainlyWhenNoneIsClean) {
  SetShotRange(0, 9);
  int a = Selected(1, true), b = Selected(1, false);
  // Unequal weights tell a weighted mean from a plain one: at frame 5, u = (0.1 + 0.5 * 3) / 4 =
  // 0.4, where a plain mean would give 0.3.
  scene.SetWeightKey(a, 0, 1.0);
  scene.SetWeightKey(b, 0, 3.0);
  scene.SetPos2D(a, 5, 7, 0.1, 0.2, true, 0.2);
  scene.SetPos2D(b, 5, 7, 0.5, 0.6, true, 0.6);
  scene.SetPos2D(a, 6, 7 | kTrkJumped, 0.3, 0.3, true, 0.1);  // the only valid one, jumped
  for (int t : {a, b}) scene.SetEnable(t, 1, true);
  ASSERT_EQ(scene.CombineSelected(), 1);
  const int n = scene.TrackerCount() - 1;
  double u, v, fom;
  int flags = scene.GetPos2D(n, 5, &u, &v, &fom);
  // Compares only the low six flag bits; higher ones may be set without failing the test.
  EXPECT_EQ(flags & 0x3F, 7);
  EXPECT_NEAR(u, (0.1 * 1 + 0.5 * 3) / 4, 1e-6);
  EXPECT_NEAR(v, (0.2 * 1 + 0.6 * 3) / 4, 1e-6);
  // The merits are not multiplied by their weights: 0.8 / 4 = 0.2, where a weighted mean would
  // give 0.5.
  EXPECT_NEAR(fom, (0.2 + 0.6) / 4, 1e-6);  // the sum of merits over the weight
  flags = scene.GetPos2D(n, 6, &u, &v, &fom);
  // With no clean sample at this frame the jumped one is used, and its flag carries over to show
  // that.
  EXPECT_EQ(flags & 0x3F, 7 | kTrkJumped);
  EXPECT_NEAR(u, 0.3, 1e-6);
  // Neither tracker is valid here, so the new one has no sample and reads position 0.
  flags = scene.GetPos2D(n, 7, &u, &v, &fom);
  EXPECT_EQ(flags & kTrkValid, 0);
  EXPECT_EQ(u, 0);
  EXPECT_NEAR(scene.GetWeight(n, 0), 2.0, 1e-9);  // the mean of the two weight keys
}

TEST_F(Combine, SolvedPositionsAverageAndFarOnesGiveAUnitDirection) {
  int a = Selected(3, true), b = Selected(3, false);
  scene.SetSolvedPos3D(a, Vector{1, 2, 3}, 1);
  scene.SetSolvedPos3D(b, Vector{3, 4, 5}, 1);
  ASSERT_EQ(scene.CombineSelected(), 1);
  int n = scene.TrackerCount() - 1;
  EXPECT_EQ(Vec(n, TrkF::SolvedPos).x, 2);
  EXPECT_EQ(Vec(n, TrkF::SolvedPos).z, 4);
  EXPECT_EQ(Int(n, TrkF::IsFar), 0);
  // The tracker just combined is still selected and would otherwise be a third source.
  DeselectAll();
  a = Selected(3, true), b = Selected(3, false);
  for (int t : {a, b}) scene.SetInt(1, A_TRACKER, t, TrkF::IsFar);
  scene.SetSolvedPos3D(a, Vector{0, 0, -10}, 1);
  scene.SetSolvedPos3D(b, Vector{10, 0, 0}, 1);
  ASSERT_EQ(scene.CombineSelected(), 1);
  n = scene.TrackerCount() - 1;
  // For far trackers the result is a direction of length 1: (0, 0, -10) and (10, 0, 0) give
  // (0.7071, 0, -0.7071), not the mean point (5, 0, -5).
  EXPECT_NEAR(Vec(n, TrkF::SolvedPos).x, std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(Vec(n, TrkF::SolvedPos).z, -std::sqrt(0.5), 1e-12);
  EXPECT_EQ(Int(n, TrkF::IsFar), 1);
  EXPECT_EQ(Int(n, TrkF::SolveState), 1);
}

TEST_F(Combine, MergingOneTrackerIntoAnotherKeepsTheSource) {
  SetShotRange(0, 9);
  // The ranges overlap on frames 3 and 4, so the merge meets frames held by the source alone, by
  // both, and by the destination alone.
  int s = Tracked(0, 4), d = Tracked(3, 9);
  scene.SetInt(3, A_TRACKER, s, TrkF::AxisLocks);
  scene.SetSolvedPos3D(s, Vector{2, 0, 0}, 1);
  scene.SetSolvedPos3D(d, Vector{4, 0, 0}, 1);
  scene.SetWeightKey(s, 0, 0.5);
  // The destination is already done before the merge; it must still take the new frames and end up
  // done.
  scene.SetDone(d, 1);
  scene.CombineTrackers(s, d);
  EXPECT_EQ(Int(d, TrkF::IsDone), 1);
  EXPECT_EQ(Int(d, TrkF::AxisLocks), 3);
  EXPECT_EQ(Vec(d, TrkF::SolvedPos).x, 3);
  // This differs from CombineSelected, which takes the mean of the weights.
  EXPECT_NEAR(scene.GetWeight(d, 0), 0.5, 1e-9);  // the smaller weight
  struct FrameCase {
    int frame;
    bool valid;
    // Position grows by 0.01 a frame in both tracks, so the shared frames 3 and 4 keep their value
    // when merged.
    double u;
  } frames[] = {{0, true, 0.0}, {3, true, 0.03}, {4, true, 0.04}, {9, true, 0.09}};
  for (const FrameCase& c : frames) {
    double u, v;
    int flags = scene.GetPos2D(d, c.frame, &u, &v);
    EXPECT_EQ((flags & kTrkValid) != 0, c.valid) << c.frame;
    EXPECT_NEAR(u, c.u, 1e-6) << c.frame;
    EXPECT_TRUE(flags & kTrkEnabled) << c.frame;
  }
  EXPECT_EQ(Int(s, TrkF::IsDone), 0);
  EXPECT_EQ(Vec(s, TrkF::SolvedPos).x, 2);
}

// The hook's arguments carry no context pointer, so the text of the last message box is passed to
// the test through this global.
std::string gLastBox;
int RecordBox(int templateId, const char*, const char* text) {
  // Takes only message boxes, which come with id -1, and answers OK so that the command goes on
  // without a user.
  if (templateId != -1) return kNoAnswer;
  gLastBox = text ? text : "";
  return IDOK;
}

TEST_F(Combine, TheCommandIsOneUndoUnitOrARefusalThatLeavesNothing) {
  DialogAnswerHook previous = SetDialogAnswerHook(RecordBox);
  scene.mondoDepth--;  // real undo units
  scene.Begin(QM_BEGIN_TAG);
  int far = Selected(5, true), normal = Selected(5, false);
  scene.SetInt(1, A_TRACKER, far, TrkF::FarRequest);
  // Accepting the setup as its own unit keeps the trackers out of the command's hold, so a
  // cancelled command cannot remove them.
  scene.Accept("trackers");
  const int rows = scene.TrackerCount();
  EXPECT_EQ(CombineSelectedCommand(&scene), -2);
  EXPECT_EQ(gLastBox, "Trackers must be of similar types to be combined");
  EXPECT_EQ(scene.TrackerCount(), rows);
  // A refusal after the new row exists: the cancelled hold removes it.
  scene.Begin(QM_BEGIN_TAG);
  // Clears the type conflict first; otherwise the command would stop at -2 again and never reach
  // the distances.
  scene.SetInt(0, A_TRACKER, far, TrkF::FarRequest);
  scene.SetDouble(2, A_TRACKER, far, TrkF::Dist);
  scene.SetDouble(3, A_TRACKER, normal, TrkF::Dist);
  scene.Accept("distances");
  EXPECT_EQ(CombineSelectedCommand(&scene), -4);
  EXPECT_EQ(gLastBox, "Conflicting distance constraints");
  EXPECT_EQ(scene.TrackerCount(), rows);
  scene.Begin(QM_BEGIN_TAG);
  // Both distances are now 2, which removes the last conflict.
  scene.SetDouble(2, A_TRACKER, normal, TrkF::Dist);
  scene.Accept("distances");
  EXPECT_EQ(CombineSelectedCommand(&scene), 1);
  Str label;
  ASSERT_TRUE(scene.DescribeUndo(&label, 0));
  EXPECT_STREQ(label.Text(), "Combine trackers");
  // Two trackers are replaced by one.
  EXPECT_EQ(scene.TrackerCount(), rows - 1);
  scene.mondoDepth++;
  // The hook outlives the fixture, so leaving it in place would let RecordBox answer message boxes
  // in later tests.
  SetDialogAnswerHook(previous);
}

// Code 0 is no specific refusal and gets the general message.
TEST(CombineRefusal, EveryCodeHasItsMessage) {
  const struct {
    int code;
    const char* text;
  } cases[] = {{-5, "Conflicting links"},
               {-4, "Conflicting distance constraints"},
               {-3, "Conflicting constraints can not be combined"},
               {-2, "Trackers must be of similar types to be combined"},
               {-1, "Select several trackers to be combined"},
               {0, "Combine could not be executed"}};
  for (const auto& c : cases) EXPECT_STREQ(CombineRefusalText(c.code), c.text) << c.code;
}

}  // namespace
