// The tracker edit actions on the selected trackers at the current frame,
// with their undo steps, and the display order they step through.
#include "tracker/trackeredit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneaxs.h"
#include "scene/shotimages.h"
#include "tracker/trackeraxs.h"
#include "tracker/trackframe.h"

namespace {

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
    for (int f = 0; f < 10; ++f) s.SetPos2D(t, f, kTrkValid, 0.1 * t, 0.1, false, 0);
    s.mondoDepth--;
    return t;
  }
  void Select(std::initializer_list<int> ts) {
    s.mondoDepth++;
    s.DeselectAll();
    for (int t : ts) s.SetSelected(t, 1);
    s.mondoDepth--;
  }
  void Key(int t, int f) {
    s.mondoDepth++;
    s.SetKey(t, f, 0.1 * t, 0.1, false);
    s.mondoDepth--;
  }
  std::string LastStep() {
    Str label;
    return s.DescribeUndo(&label, 0) ? label.Text() : "";
  }
  int Steps() {
    Str label;
    int n = 0;
    while (s.DescribeUndo(&label, n)) ++n;
    return n;
  }
  QilI s;
  ObjRef cam;
};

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
  DoTrackerEditAction(&s, 30051, 0);
  EXPECT_FALSE(s.HasKeyAt(a, 5));
  EXPECT_FALSE(s.HasKeyAt(b, 5));
  DoTrackerEditAction(&s, 30050, 0);
  EXPECT_TRUE(s.HasKeyAt(a, 5) && s.HasKeyAt(b, 5));
}

TEST_F(TrackerEdit, AKeyWithoutPositionOrPredictionGoesToTheCentreAndEnables) {
  const int t = Add("T");
  s.mondoDepth++;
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
  EXPECT_FALSE(s.IsEnabled(t, 11));
}

TEST_F(TrackerEdit, TruncateClearsOnlyTrackersOfThePlayDirection) {
  const int fwd = Add("F"), back = Add("B", true);
  for (int t : {fwd, back}) Key(t, 2), Key(t, 8);
  Select({fwd, back});
  s.ui.pbRate = -1;
  DoTrackerEditAction(&s, 30052, 0);
  EXPECT_EQ(LastStep(), "Truncate Keys");
  EXPECT_TRUE(s.HasKeyAt(fwd, 2) && s.HasKeyAt(fwd, 8));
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
  for (int i = 0; i < 5; ++i) DoTrackerEditAction(&s, 30005, 1);
  EXPECT_EQ(Steps(), before + 1);
  EXPECT_EQ(LastStep(), "Nudge Trackers");
  double u, v;
  s.GetPos2D(t, 5, &u, &v);
  EXPECT_NEAR(u, 0.1 * t + 5 * step / 1920, 1e-6);
}

TEST_F(TrackerEdit, NextAndPriorWrapInDisplayOrder) {
  const int t100 = Add("Tracker100"), t2 = Add("Tracker2"), t10 = Add("Tracker10");
  s.ui.sortAlpha = 2;
  auto selected = [&] { return s.SelectedCount() == 1 ? s.GetSelected(0) : -1; };
  Select({});
  DoTrackerEditAction(&s, 30001, 0);
  EXPECT_EQ(selected(), t2);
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
  s.SetEnable(a10a, 4, false);  // 0-3
  s.SetEnable(a9b, 0, false);
  s.SetEnable(a9b, 2, true);  // 2 onwards
  s.SetEnable(t7, 8, false);  // 0-7
  s.mondoDepth--;
  s.ui.pbRate = -1;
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

}  // namespace
