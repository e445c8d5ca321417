// The hold-region preparation over a real scene: transitions, the choice
// of action per tracker, clones and their merge, and the refusals.
#include "tracker/holdtool.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dlghook.h"
#include "tracker/tests/opsscene.h"

namespace {

// Function-local static, so the plain function RecordBox can reach the list without a fixture. It
// outlives each test, which is why SetUp clears it.
std::vector<std::string>& Boxes() {
  static std::vector<std::string> list;
  return list;
}

// Answers only template -1, storing its text and returning IDOK; every other template gets
// kNoAnswer. A null text is stored as an empty string, so the count of boxes stays right.
int RecordBox(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  Boxes().push_back(text ? text : "");
  return IDOK;
}

class HoldPrep : public OpsScene {
 protected:
  void SetUp() override {
    OpsScene::SetUp();
    Boxes().clear();
    // Kept so that TearDown can put the earlier hook back; otherwise RecordBox would go on
    // answering in later tests.
    previous = SetDialogAnswerHook(RecordBox);
    scene.SetInt(0, A_OBJ, cam.row, ObjF::TransitionFrames);
  }
  void TearDown() override {
    SetDialogAnswerHook(previous);
    OpsScene::TearDown();
  }
  // Hold frames [a, b] of the camera.
  void HoldRegion(int a, int b) {
    // The lock bit is set at a and cleared at b + 1, with nothing written between. HoldRegion(40,
    // 59) writes at 40 and 60; HoldRegion(40, 99) writes only at 40, as 100 is past the shot.
    scene.SetObjSoftLockBits(cam, a, 0x100, 0x100);
    if (b + 1 <= 99) scene.SetObjSoftLockBits(cam, b + 1, 0, 0x100);
  }
  int Run(int mode, int currentFrame = 0) {
    HoldTool tool;
    tool.Init(&scene);
    tool.settings.mode = mode;
    tool.settings.allTransitions = allTransitions;
    tool.settings.allTrackers = allTrackers;
    tool.settings.combineFar = combineFar;
    tool.settings.fraction = fraction;
    return tool.Prepare(nullptr, cam.row, currentFrame);
  }
  // Counts valid frames with both ends included: a tracker valid over 0-60 gives 61.
  int ValidIn(int t, int a, int b) {
    int n = 0;
    for (int f = a; f <= b; ++f) n += (scene.GetPos2D(t, f, nullptr, nullptr) & kTrkValid) != 0;
    return n;
  }
  // Counts over the whole scene, so clones left by an earlier Run are included.
  int FarClones() {
    int n = 0;
    Str name;
    for (int t = 0; t < scene.TrackerCount(); ++t) {
      scene.GetString(&name, A_TRACKER, t, TrkF::Name);
      n += std::string(name.Text()).find(" Far") != std::string::npos;
    }
    return n;
  }
  int allTransitions = 1, allTrackers = 1, combineFar = 0;
  double fraction = 0.3;
  DialogAnswerHook previous = nullptr;
};

struct TransitionCase {
  int a, b;
  std::vector<HoldTransition> expect;
};

// A transition's frame is the free frame next to the region, and end is the first free frame on
// its far side. Region 40-59 is entered from 39 with end 60, and left at 60 with end 39. With no
// free frame there, end is 100 or -1, one past the shot. A region starting at frame 0 has no
// entering transition.
TEST(HoldTransitions, EnteringAndLeavingARegion) {
  const TransitionCase cases[] = {
      {40, 99, {{39, +1, 100}}},  // to the shot's end: only the entering one
      {40, 59, {{39, +1, 60}, {60, -1, 39}}},
      {0, 9, {{10, -1, -1}}},
  };
  for (const TransitionCase& c : cases) {
    std::vector<uint8_t> hold(100, 0);
    for (int f = c.a; f <= c.b; ++f) hold[f] = 1;
    std::vector<HoldTransition> got = FindHoldTransitions(hold, 0, 99);
    ASSERT_EQ(got.size(), c.expect.size()) << c.a;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].frame, c.expect[i].frame);
      EXPECT_EQ(got[i].direction, c.expect[i].direction);
      EXPECT_EQ(got[i].end, c.expect[i].end);
    }
  }
}

TEST_F(HoldPrep, NoTransitionWithinTenFramesChangesNothing) {
  HoldRegion(40, 99);
  int t = Tracked(0, 60);
  allTransitions = 0;
  // The only transition is at 39. Frame 51 is 12 away and is refused with 0 and a notice; frame
  // 49, exactly 10 away, is still accepted below.
  EXPECT_EQ(Run(0, 39 + 12), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "No nearby transition to consider");
  EXPECT_EQ(ValidIn(t, 0, 60), 61);
  EXPECT_EQ(Run(0, 39 + 10), 1);
  EXPECT_EQ(ValidIn(t, 41, 60), 0);  // truncated past the transition
}

struct ActionCase {
  const char* what;
  int from, to;  // the tracker's valid frames; the region is 40-99
  int mode;
  int wantFar;
  int validAfter;  // valid frames left over 0-99
};

// Too short a tail on one side overrides the mode: 36-60 goes far in mode 0, while 0-43, with four
// held frames, is truncated in mode 1. A converted tracker keeps three frames before the region,
// so 37-60 leaves 24.
TEST_F(HoldPrep, EachTrackerGetsTheActionItsTailsAllow) {
  const ActionCase cases[] = {
      {"truncate", 0, 60, 0, 0, 40},            // frames 0-39 stay
      {"short before: far", 36, 60, 0, 1, 24},  // 4 before 39: converted, keeps 37-60
      {"short after: truncate", 0, 43, 1, 0, 40},
      {"make far", 0, 60, 1, 1, 24},
      {"only inside: far", 50, 60, 0, 1, 11},
  };
  HoldRegion(40, 99);
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Marks the trackers of earlier cases far, so that each case turns on its own new tracker.
    for (int r = 0; r < scene.TrackerCount(); ++r) scene.SetInt(1, A_TRACKER, r, TrkF::FarRequest);
    int t = Tracked(c.from, c.to);
    ASSERT_EQ(Run(c.mode), 1);
    EXPECT_EQ(Int(t, TrkF::FarRequest), c.wantFar);
    EXPECT_EQ(ValidIn(t, 0, 99), c.validAfter);
    EXPECT_EQ(Int(t, TrkF::IsDone), 1);
    EXPECT_TRUE(Boxes().empty());
  }
}

TEST_F(HoldPrep, AWhollyHeldTrackerLosesItsLocksWithANotice) {
  HoldRegion(40, 99);
  int t = Tracked(50, 60);
  scene.SetName(t, "Post");
  scene.SetInt(0x13, A_TRACKER, t, TrkF::AxisLocks);
  ASSERT_EQ(Run(0), 1);
  EXPECT_EQ(Int(t, TrkF::FarRequest), 1);
  // Only the low bits 0x03 of 0x13 are removed; 0x10 survives the conversion.
  EXPECT_EQ(Int(t, TrkF::AxisLocks), 0x10);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0],
            "Converting tracker Post to far, removing axis locks\r or distance constraint. Check and undo if needed.");
}

TEST_F(HoldPrep, ARegionGetsOneFarCloneAndCombinedClonesHoldBoth) {
  HoldRegion(30, 49);
  int t = Tracked(0, 99);
  ASSERT_EQ(Run(2), 1);
  EXPECT_EQ(FarClones(), 1);
  EXPECT_EQ(ValidIn(t, 0, 99), 100);  // the tracker itself is not changed
  // The clone is expected in the last row, after the existing trackers.
  int clone = scene.TrackerCount() - 1;
  EXPECT_EQ(Int(clone, TrkF::FarRequest), 1);
  EXPECT_EQ(ValidIn(clone, 27, 52), 26);  // the region with 3 frames overlap each side
  EXPECT_EQ(ValidIn(clone, 0, 99), 26);

  // Adds a second region; 30-49 stays held. The combined clone must cover 27-52 and 67-82, 26 + 16
  // = 42 frames, and nothing between.
  HoldRegion(70, 79);
  combineFar = 1;
  scene.SetInt(1, A_TRACKER, clone, TrkF::FarRequest);
  ASSERT_EQ(Run(2), 1);
  EXPECT_EQ(FarClones(), 2);  // the first run's clone and one combined clone
  clone = scene.TrackerCount() - 1;
  EXPECT_EQ(ValidIn(clone, 27, 52), 26);
  EXPECT_EQ(ValidIn(clone, 67, 82), 16);
  EXPECT_EQ(ValidIn(clone, 0, 99), 42);
}

TEST_F(HoldPrep, ConvertSomeFollowsTheFraction) {
  HoldRegion(40, 99);
  // At 0 and 1 the outcome is certain for both trackers; a fraction between would not fix which
  // one converts.
  for (double f : {0.0, 1.0}) {
    SCOPED_TRACE(f);
    fraction = f;
    for (int r = 0; r < scene.TrackerCount(); ++r) scene.SetInt(1, A_TRACKER, r, TrkF::FarRequest);
    int a = Tracked(0, 60), b = Tracked(0, 60);
    ASSERT_EQ(Run(3), 1);
    EXPECT_EQ(Int(a, TrkF::FarRequest), f == 1.0);
    EXPECT_EQ(Int(b, TrkF::FarRequest), f == 1.0);
  }
}

TEST_F(HoldPrep, SelectedModeWithNothingSelectedPreparesNothing) {
  HoldRegion(40, 99);
  int t = Tracked(0, 60);
  allTrackers = 0;
  // A result of 1 doesn't mean that a tracker changed: with none selected, all 61 frames stay
  // valid.
  EXPECT_EQ(Run(0), 1);
  EXPECT_EQ(ValidIn(t, 0, 99), 61);
  scene.SetSelected(t, 1);
  EXPECT_EQ(Run(0), 1);
  EXPECT_EQ(ValidIn(t, 0, 99), 40);
}

}  // namespace
