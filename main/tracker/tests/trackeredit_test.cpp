// The tracker edit actions on the selected trackers at the current frame,
// with their undo steps, and the display order they step through.
#include "tracker/trackeredit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneaxs.h"
#include "scene/shots/shotimages.h"
#include "tracker/access/trackeraxs.h"
#include "tracker/trackframe.h"

namespace {

// Collects the messages that reach Post. It sits at file scope because Post gets no pointer to the
// fixture, and SetUp empties it so a test counts just its own messages.
std::vector<std::string> gPosted;
double Now() { return 100; }
void Sound() {}
void Post(QilI*, const char* text) { gPosted.emplace_back(text); }

class TrackerEdit : public ::testing::Test {
 protected:
  TrackerEdit() : s(1) {}
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
    InstallTrackerSearch();
    InstallShotImages(kShotImagesOfShots);
  }
  // The shot has 20 frames with an inclusive stop, so frames run 0 to 19, and the current frame is
  // 5. Tests rely on both numbers.
  void SetUp() override {
    cam = NewScene(&s);
    s.mondoDepth++;
    s.SetInt(20, A_SHOT, 0, ShotF::FrameCount);
    s.SetInt(0, A_SHOT, 0, ShotF::Start);
    s.SetInt(19, A_SHOT, 0, ShotF::Stop);
    s.mondoDepth--;
    s.currentFrame = 5;
    gPosted.clear();
    SetLockoutHooks(LockoutHooks{Now, Sound, Post});
  }
  // Without this the hooks would still point at this file's functions when tests of other suites
  // run.
  void TearDown() override { ResetLockoutHooks(); }
  // A tracker enabled over the whole shot (from its first frame in its own
  // direction), tracked (valid) on frames 0-9 at (0.1 t, 0.1).
  int Add(const char* name, bool backward = false) {
    s.mondoDepth++;
    const int t = s.CreateTracker(cam.row);
    s.SyncCache();
    s.SetName(t, name);
    if (backward) s.SetDirection(t, 1);
    s.SetEnable(t, backward ? 19 : 0, true);
    // The horizontal place depends on the tracker's row, so a value taken from the wrong tracker
    // shows: row 3 sits at 0.3, row 4 at 0.4. Frames 10 to 19 get no position here.
    for (int f = 0; f < 10; ++f) s.SetPos2D(t, f, kTrkValid, 0.1 * t, 0.1, false, 0);
    s.mondoDepth--;
    return t;
  }
  // Replaces the selection rather than adding to it; an empty list leaves nothing selected.
  void Select(std::initializer_list<int> ts) {
    s.mondoDepth++;
    s.DeselectAll();
    for (int t : ts) s.SetSelected(t, 1);
    s.mondoDepth--;
  }
  // The key lies exactly where Add put the track, so keying alone should not move the tracker.
  void Key(int t, int f) {
    s.mondoDepth++;
    s.SetKey(t, f, 0.1 * t, 0.1, false);
    s.mondoDepth--;
  }
  // Index 0 is the newest undo step; the result is empty when there is none.
  std::string LastStep() {
    Str label;
    return s.DescribeUndo(&label, 0) ? label.Text() : "";
  }
  // Asks for step 0, 1, 2 and so on until one is refused: with three steps, indices 0 to 2 answer
  // and the result is 3.
  int Steps() {
    Str label;
    int n = 0;
    while (s.DescribeUndo(&label, n)) ++n;
    return n;
  }
  QilI s;
  ObjRef cam;
};

// Action 1070 chooses by the whole selection. While a selected tracker lacks a key at the frame it
// makes the missing ones, and once all have one it removes them. Here a is keyed and b is not, so
// the first call makes and the second removes.
TEST_F(TrackerEdit, MakeKeysUntilAllHaveOneThenRemoveThem) {
  const int a = Add("A"), b = Add("B");
  Key(a, 5);
  Select({a, b});
  ASSERT_TRUE(DoTrackerEditAction(&s, 1070, 0));
  EXPECT_EQ(LastStep(), "Make Tracker Key");
  EXPECT_TRUE(s.HasKeyAt(a, 5));
  ASSERT_TRUE(s.HasKeyAt(b, 5));
  double u, v;
  s.GetKey(b, s.FindKey(b, 5), &u, &v, false);
  EXPECT_FLOAT_EQ(u, 0.1 * b);  // at its tracked place
  DoTrackerEditAction(&s, 1070, 0);
  EXPECT_EQ(LastStep(), "Remove Key");
  EXPECT_FALSE(s.HasKeyAt(a, 5));
  EXPECT_FALSE(s.HasKeyAt(b, 5));
  // Make-only and remove-only leave the other half alone.
  Key(a, 5);
  // Just a has a key now, the case where 1070 would have made one for b. Remove-only has to take
  // a's key and add none.
  DoTrackerEditAction(&s, 30051, 0);
  EXPECT_FALSE(s.HasKeyAt(a, 5));
  EXPECT_FALSE(s.HasKeyAt(b, 5));
  DoTrackerEditAction(&s, 30050, 0);
  EXPECT_TRUE(s.HasKeyAt(a, 5) && s.HasKeyAt(b, 5));
}

TEST_F(TrackerEdit, AKeyWithoutPositionOrPredictionGoesToTheCentreAndEnables) {
  const int t = Add("T");
  s.mondoDepth++;
  // Switches the tracker off from frame 0 and clears all 20 frames, so the new key has neither an
  // earlier position nor an enabled frame to build on.
  s.SetEnable(t, 0, false);
  for (int f = 0; f < 20; ++f) s.SetPos2D(t, f, 0, 0, 0, false, 0);
  s.mondoDepth--;
  s.currentFrame = 12;
  Select({t});
  DoTrackerEditAction(&s, 1070, 0);
  ASSERT_TRUE(s.HasKeyAt(t, 12));
  double u, v;
  s.GetKey(t, s.FindKey(t, 12), &u, &v, false);
  EXPECT_EQ(u, 0);
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(s.IsEnabled(t, 12));
  // Enabling starts at the key's own frame and does not reach back to earlier ones.
  EXPECT_FALSE(s.IsEnabled(t, 11));
}

TEST_F(TrackerEdit, TruncateClearsOnlyTrackersOfThePlayDirection) {
  const int fwd = Add("F"), back = Add("B", true);
  for (int t : {fwd, back}) Key(t, 2), Key(t, 8);
  Select({fwd, back});
  // A negative rate means playing backwards, which makes the backward tracker the one to truncate.
  s.ui.pbRate = -1;
  DoTrackerEditAction(&s, 30052, 0);
  EXPECT_EQ(LastStep(), "Truncate Keys");
  EXPECT_TRUE(s.HasKeyAt(fwd, 2) && s.HasKeyAt(fwd, 8));
  // GetKeyFlags also answers for frames without a key: there is none at 3, yet its valid bit is
  // read.
  EXPECT_TRUE(s.GetKeyFlags(fwd, 3) & kTrkValid);
  // The backward tracker is cleared from frame 5 down to the first frame.
  EXPECT_FALSE(s.HasKeyAt(back, 2));
  EXPECT_TRUE(s.HasKeyAt(back, 8));
  for (int f = 0; f <= 4; ++f) EXPECT_FALSE(s.GetKeyFlags(back, f) & kTrkValid) << f;
  EXPECT_TRUE(s.GetKeyFlags(back, 6) & kTrkValid);
}

TEST_F(TrackerEdit, SizesNeverFallBelowOneStepAndNudgesAreOneUndoStep) {
  const int t = Add("T");
  Key(t, 5);  // without images a re-track keeps only keyed frames valid
  s.mondoDepth++;
  // The width starts below one step, so shrinking must stop at step / 1920 instead of going
  // negative, while the height has room for a full step. With a preference of 1 the step would be
  // 2, about 0.00104 across and 0.00185 down.
  s.SetSizeWHKey(t, 5, 1e-5, 0.05);
  s.mondoDepth--;
  Select({t});
  const double step = 2 * PrefDouble(71);
  NudgeTrackerSizes(&s, -1, -1);
  double w, h;
  s.GetSizeWH(t, 5, &w, &h);
  EXPECT_DOUBLE_EQ(w, step / 1920);
  EXPECT_DOUBLE_EQ(h, 0.05 - step / 1080) << w << " " << h;

  const int before = Steps();
  // The five moves join into one step, but not into the size nudge before them, hence one more
  // than before.
  for (int i = 0; i < 5; ++i) DoTrackerEditAction(&s, 30005, 1);
  EXPECT_EQ(Steps(), before + 1);
  EXPECT_EQ(LastStep(), "Nudge Trackers");
  double u, v;
  s.GetPos2D(t, 5, &u, &v);
  EXPECT_NEAR(u, 0.1 * t + 5 * step / 1920, 1e-6);
}

// Names are ordered by the value of their digits: Tracker2, Tracker10, Tracker100. Comparing
// characters would put Tracker2 last, and creation order would put Tracker100 first, so neither
// passes by accident.
TEST_F(TrackerEdit, NextAndPriorWrapInDisplayOrder) {
  const int t100 = Add("Tracker100"), t2 = Add("Tracker2"), t10 = Add("Tracker10");
  s.ui.sortAlpha = 2;
  // Gives -1 unless exactly one tracker is selected, so a step that extends the selection fails
  // too.
  auto selected = [&] { return s.SelectedCount() == 1 ? s.GetSelected(0) : -1; };
  Select({});
  DoTrackerEditAction(&s, 30001, 0);
  EXPECT_EQ(selected(), t2);
  // With nothing selected, Prior starts at the first tracker just as Next does, not at the last.
  Select({});
  DoTrackerEditAction(&s, 30000, 0);
  EXPECT_EQ(selected(), t2);
  EXPECT_EQ(LastStep(), "Prior Tracker");
  DoTrackerEditAction(&s, 30001, 0);
  EXPECT_EQ(selected(), t10);
  Select({t100});
  DoTrackerEditAction(&s, 30001, 0);
  EXPECT_EQ(selected(), t2);
  DoTrackerEditAction(&s, 30000, 0);
  EXPECT_EQ(selected(), t100);
}

TEST_F(TrackerEdit, HandAnimationAgainstThePlayDirectionIsRefused) {
  const int back = Add("B", true), fwd = Add("F");
  Select({back, fwd});
  s.ui.pbRate = 1;
  DoTrackerEditAction(&s, 2264, 0);
  // The refusal is per tracker: the backward one stays as it was, the forward one in the same
  // selection is still changed, and a single message is posted.
  EXPECT_FALSE(s.IsHandAnimated(back, 5));
  EXPECT_TRUE(s.IsHandAnimated(fwd, 5));
  ASSERT_EQ(gPosted.size(), 1u);
  EXPECT_EQ(gPosted[0], "Trying to change something that is locked!");
}

TEST_F(TrackerEdit, LockFreezesTheTrackAndUnlockUndoesIt) {
  const int t = Add("T");
  Select({t});
  DoTrackerEditAction(&s, 1054, 0);
  EXPECT_EQ(LastStep(), "Tracker Done");
  EXPECT_TRUE(s.IsDone(t));
  EXPECT_TRUE(s.GetKeyFlags(t, 3) & kTrkValid);
  // The same action toggles, so this unlocks without going through Undo.
  DoTrackerEditAction(&s, 1054, 0);
  EXPECT_FALSE(s.IsDone(t));
}

TEST_F(TrackerEdit, AnOffsetDoesNotMoveTheTrackerWhereItIsShown) {
  const int t = Add("T");
  s.mondoDepth++;
  s.SetOffset(t, 5, 0.02, -0.01);
  s.mondoDepth--;
  Select({t});
  double u0, v0, u1, v1;
  s.GetPos2D(t, 5, &u0, &v0);
  // Switching the offset on must shift the stored track the opposite way. Otherwise the shown
  // place would jump by 0.02 and -0.01, far beyond the tolerance.
  DoTrackerEditAction(&s, 2057, 0);
  EXPECT_TRUE(s.IsOffsetActive(t, 5));
  s.GetPos2D(t, 5, &u1, &v1);
  EXPECT_NEAR(u1, u0, 1e-6);  // positions are kept as floats
  EXPECT_NEAR(v1, v0, 1e-6);
}

TEST_F(TrackerEdit, DisplayOrderByNameColourAndTime) {
  const int a10a = Add("A10a"), a9b = Add("A9b"), t7 = Add("T7");
  Tab<int> out;
  int obj = -1;
  s.SortForDisplay(&out, &obj, 2, 0);
  ASSERT_EQ(out.Count(), 3);
  // 9 sorts before 10 by value, although the character 1 comes before 9.
  EXPECT_EQ(out[0], a9b);
  EXPECT_EQ(out[1], a10a);
  EXPECT_EQ(out[2], t7);
  // Grouped by colour, a coloured tracker comes before the default ones.
  s.mondoDepth++;
  s.SetInt(0x0000ff, A_TRACKER, t7, TrkF::Color);
  for (int t : {a10a, a9b}) s.SetInt(0x818283, A_TRACKER, t, TrkF::Color);
  s.mondoDepth--;
  s.groupByColor = 1;
  s.SortForDisplay(&out, &obj, 2, 0);
  EXPECT_EQ(out[0], t7);
  s.groupByColor = 0;
  // By time while playing backwards: by the last enabled frame.
  s.mondoDepth++;
  // An enable change holds from its frame until the next change, so switching off at 4 leaves 0 to
  // 3 on.
  s.SetEnable(a10a, 4, false);  // 0-3
  s.SetEnable(a9b, 0, false);
  s.SetEnable(a9b, 2, true);  // 2 onwards
  s.SetEnable(t7, 8, false);  // 0-7
  s.mondoDepth--;
  s.ui.pbRate = -1;
  // The last enabled frames are 3, 7 and 19, which gives a10a, t7, a9b.
  s.SortForDisplay(&out, &obj, 0, 0);
  EXPECT_EQ(out[0], a10a);
  EXPECT_EQ(out[1], t7);
  EXPECT_EQ(out[2], a9b);
  s.ui.pbRate = 1;
  s.SortForDisplay(&out, &obj, 0, 0);
  EXPECT_EQ(out[0], a10a);  // from 0, to 3
  EXPECT_EQ(out[1], t7);    // from 0, to 7
  EXPECT_EQ(out[2], a9b);   // from 2
}

// What the edit actions touch, for every tracker and frame, as text so a
// mismatch shows where it lies.
std::string EditState(QilI* s, const std::vector<int>& ts) {
  std::string out;
  char buf[160];
  const int n = s->SelectedCount();
  out += "selected:";
  for (int i = 0; i < n; ++i) out += " " + std::to_string(s->GetSelected(i));
  out += "\n";
  for (int t : ts) {
    std::snprintf(buf, sizeof buf, "T%d sel %d done %d back %d zwt %d keys %d\n", t,
                  s->GetInt(A_TRACKER, t, TrkF::Selected), s->IsDone(t), s->IsBackward(t),
                  s->GetInt(A_TRACKER, t, TrkF::ZeroWeighted), s->KeyCount(t));
    out += buf;
    for (int f = 0; f < 20; ++f) {
      double w, h, su, sv, u = 0, v = 0;
      s->GetSizeWH(t, f, &w, &h);
      s->GetSearchSize(t, f, &su, &sv);
      const int flags = s->GetPos2D(t, f, &u, &v);
      // Six significant digits hide tiny float differences: 0.1234561 and 0.1234562 print alike.
      std::snprintf(
          buf, sizeof buf,
          " f%d key %d on %d off %d hand %d size %.6g %.6g search %.6g %.6g pos %d %.6g %.6g\n", f,
          s->HasKeyAt(t, f), s->IsEnabled(t, f), s->IsOffsetActive(t, f), s->IsHandAnimated(t, f),
          w, h, su, sv, flags, u, v);
      out += buf;
    }
  }
  return out;
}

int RedoSteps(QilI* s) {
  Str label;
  int n = 0;
  while (s->DescribeRedo(&label, n)) ++n;
  return n;
}

// A seeded run of the edit actions, selection changes, undos and redos on
// a few trackers (one backward, one locked), against a stack of the states
// each undo step should restore.
TEST_F(TrackerEdit, RandomRunUndoesAndRedoesToTheStatesSeen) {
  const std::vector<int> ts = {Add("A"), Add("B", true), Add("C"), Add("D")};
  Key(ts[0], 3), Key(ts[2], 7), Key(ts[3], 12);
  s.mondoDepth++;
  s.SetInt(1, A_TRACKER, ts[3], TrkF::IsDone);
  s.SetOffset(ts[2], 4, 0.01, 0.02);
  s.mondoDepth--;
  Select({ts[0], ts[1], ts[3]});
  static const int kActions[] = {1049,  1050,  1054,  1418,  1070,  30050, 30051,
                                 30052, 2057,  2264,  30000, 30001, 30004, 30005,
                                 30006, 30007, 30008, 30009, 30010, 30011, 30012,
                                 30013, 30014, 30015, 30024, 30025, 30026, 30027};
  const int kCount = sizeof kActions / sizeof kActions[0];
  std::mt19937 rng(20261227);
  // The back of done is the current state and the front the oldest one undo can reach; the back of
  // redo is what the next redo should restore.
  std::vector<std::string> done = {EditState(&s, ts)}, redo;
  const int base = Steps();
  for (int step = 0; step < 300; ++step) {
    const unsigned r = rng() % 100;
    std::string what;
    if (r < 10) {
      s.currentFrame = static_cast<int>(rng() % 20);
      s.ui.pbRate = rng() % 2 ? 1 : -1;
      // Frame and play direction are not part of EditState and are expected to add no undo step,
      // so there is nothing to compare.
      continue;
    } else if (r < 22) {
      // One state left means every step of this run is undone; going further would undo the setup.
      if (done.size() == 1) continue;
      s.Undo(0);
      redo.push_back(done.back());
      done.pop_back();
      what = "undo";
    } else if (r < 32) {
      if (redo.empty()) continue;
      s.Redo();
      done.push_back(redo.back());
      redo.pop_back();
      what = "redo";
    } else {
      const int before = Steps(), revision = s.revision;
      const std::string label = LastStep();
      if (r < 37) {
        // Unlike Select, this goes through Begin and Accept, so the new selection becomes an undo
        // step of its own.
        s.Begin(QM_BEGIN_TAG);
        s.DeselectAll();
        for (int t : ts)
          if (rng() % 2) s.SetSelected(t, 1);
        s.Accept("Select Trackers");
        what = "select";
      } else {
        const int id = kActions[rng() % kCount];
        what = "action " + std::to_string(id);
        EXPECT_TRUE(DoTrackerEditAction(&s, id, 0)) << what;
      }
      const std::string now = EditState(&s, ts);
      if (Steps() == before && label.rfind("Nudge", 0) == 0 && LastStep() == label &&
          redo.empty()) {
        // Example: with states S0, S1 and a further nudge to S2, the stack becomes S0, S2, and one
        // undo returns to S0.
        done.back() = now;  // a run of nudges of one kind is one step
      } else if (s.revision != revision) {
        done.push_back(now);
        redo.clear();
        // The history limit drops the oldest steps.
        const size_t kept = static_cast<size_t>(Steps() - base) + 1;
        // With base 2 and 12 steps, 11 states are kept; a stack of 12 loses its oldest.
        if (kept < done.size()) done.erase(done.begin(), done.end() - kept);
      } else {
        ASSERT_EQ(Steps(), before) << "step " << step << " " << what;
        ASSERT_EQ(now, done.back())
            << "step " << step << " " << what << ": a change with no undo step";
        // An action that changed nothing may still have emptied the redo history, and the model
        // then follows. Losing just some redo steps fails the check below.
        if (RedoSteps(&s) == 0) redo.clear();
      }
    }
    ASSERT_EQ(s.holding, 0) << "step " << step << " " << what;
    // One state more than there are steps since base, because the starting state is counted as
    // well.
    ASSERT_EQ(Steps() - base, static_cast<int>(done.size()) - 1) << "step " << step << " " << what;
    ASSERT_EQ(RedoSteps(&s), static_cast<int>(redo.size())) << "step " << step << " " << what;
    ASSERT_EQ(EditState(&s, ts), done.back()) << "step " << step << " " << what;
  }
}

}  // namespace
