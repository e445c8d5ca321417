// The Clean Up Trackers dialog over the small solved scene: live counts in
// an open hold, what re-counts and what does not, the "%" switch, Fix on an
// unsolved object, Close against the close box, an empty "Select", and the
// trip through "Unlock UI" and back.
#include "tracker/panels/cleanupdlg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/base/globals.h"
#include "platform/dialog.h"
#include "tracker/cleanup.h"
#include "tracker/tests/cleanupdlgtest.h"

namespace {

constexpr double kNear[3] = {0.3, 0.1, -5};

std::string Text(HWND w, int id = 0) { return WindowText(w, id); }

class CleanupDialogTest : public ToolDialogTest {
protected:
  // The factory settings but in hpix mode: the fixture's errors are exactly
  // 0, where percentage mode counts every sample bad.
  void Open(int scope = 0) {
    state = std::make_unique<CleanupState>(&scene);
    state->params.fixes &= ~(kFixPercentage | kFixSelectedOnly | kFixAutoOnly);
    state->params.fixes |= scope;
    dialog = CreateDialogParam(AppInstance, IDD_CLEANUP, nullptr, CleanupDialogProc,
                               reinterpret_cast<LPARAM>(state.get()));
    ASSERT_NE(dialog, nullptr);
  }
  void Toggle(int id, bool down) {
    ButtOf(GetDlgItem(dialog, id))->checked = down ? 1 : 0;
    Click(id);
  }

  std::unique_ptr<CleanupState> state;
};

TEST_F(CleanupDialogTest, CountsAreLiveAndOnlyThresholdsAndScopeRecount) {
  Solved(kNear, 0, 3);  // short-lived
  Solved(kNear);
  Recording();
  Open();
  EXPECT_EQ(Text(dialog), "Clean up trackers");
  EXPECT_EQ(Text(dialog, IDC_CLEAN_ALL), "All trackers (2)");
  EXPECT_EQ(Text(dialog, IDC_CLEAN_AUTO), "Auto only (2)");
  EXPECT_EQ(Text(dialog, IDC_CLEAN_SHORT), "Short-Lived Trackers (1)");
  EXPECT_EQ(Text(dialog, IDC_CLEAN_UNSOLVED), "Unsolved(0)/Behind(0)");
  EXPECT_EQ(scene.holding, 1);  // the preview's hold

  // A third short tracker appears behind the dialog's back: the fix
  // choices do not count again, a threshold or the scope does.
  scene.mondoDepth = 1;
  Solved(kNear, 0, 2);
  scene.mondoDepth = 0;
  Click(IDC_CLEAN_MAKEFAR);
  Click(IDC_CLEAN_BLIPS);
  EXPECT_EQ(Text(dialog, IDC_CLEAN_SHORT), "Short-Lived Trackers (1)");
  EXPECT_TRUE(state->params.fixes & kFixMakeFar);
  Spin(IDC_CLEAN_SHORTSPN, 5);
  EXPECT_EQ(state->params.minFrames, 5);
  EXPECT_EQ(Text(dialog, IDC_CLEAN_SHORT), "Short-Lived Trackers (2)");
  Spin(IDC_CLEAN_HIGHSPN, 40);
  EXPECT_DOUBLE_EQ(state->params.badFraction, 0.4);
  Click(IDC_CLEAN_SELECTED);
  EXPECT_EQ(state->params.fixes & (kFixSelectedOnly | kFixAutoOnly), kFixSelectedOnly);
  EXPECT_EQ(Text(dialog, IDC_CLEAN_SHORT), "Short-Lived Trackers (0)");
}

// The dialog opens with the keyboard on the scope that is chosen: the
// scope's radios are one Tab stop, so a focus left on another radio is one
// that Tab never comes back to.
TEST_F(CleanupDialogTest, TheKeyboardStartsOnTheChosenScope) {
  Solved(kNear);
  const struct {
    int scope, radio;
  } kCases[] = {{0, IDC_CLEAN_ALL}, {kFixAutoOnly, IDC_CLEAN_AUTO}, {kFixSelectedOnly, IDC_CLEAN_SELECTED}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.radio);
    Open(c.scope);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, c.radio));
    DestroyWindow(dialog);
    dialog = nullptr;
  }
}

// 37 of 1000 samples 3 hpix off: at 2 hpix the switch to percentage mode
// shows 3.7 %, and back gives the threshold that percentage used.
TEST_F(CleanupDialogTest, PercentageModeTakesTheShareOfBadSamples) {
  for (int i = 0; i < 100; ++i) Solved(kNear, 0, 9, i < 37 ? 1 : 0, 3.0);
  Recording();
  Open();
  EXPECT_EQ(Text(dialog, IDC_CLEAN_BADFRAMES), "Bad Frames (37, 3.7%)");
  Click(IDC_CLEAN_PERCENT);
  EXPECT_TRUE(state->params.fixes & kFixPercentage);
  EXPECT_NEAR(SpinnerOf(GetDlgItem(dialog, IDC_CLEAN_BADSPN))->value, 3.7, 1e-9);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_CLEAN_PERCENT), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_CLEAN_HPIX), BST_UNCHECKED);
  const double used = state->results.threshold;
  Click(IDC_CLEAN_HPIX);
  EXPECT_FALSE(state->params.fixes & kFixPercentage);
  EXPECT_NEAR(state->params.badFrameThres, std::nearbyint(used * 20) / 20, 1e-9);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_CLEAN_HPIX), BST_CHECKED);
}

TEST_F(CleanupDialogTest, AnUnsolvedObjectOnlySetsParametersAndFixStaysOpen) {
  scene.ClearObjSolvedPath(cam);
  Solved(kNear);
  Recording();
  static std::string boxText;
  boxText.clear();
  SetDialogAnswerHook([](int id, const char*, const char* text) {
    if (id != -1) return kNoAnswer;
    boxText = text ? text : "";
    return IDOK;
  });
  Open();
  EXPECT_EQ(Text(dialog), "Clean up trackers (UNSOLVED, parameter setting only)");
  Click(IDC_CLEAN_FIX);
  EXPECT_EQ(boxText, "Current camera/object must already be solved to do any real tracker cleanup.");
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_EQ(scene.TrackerCount(), 1);
}

// "Close" stores the settings as a step of its own; the close box and
// Escape store nothing and leave no step.
TEST_F(CleanupDialogTest, CloseStoresTheSettingsTheCloseBoxDoesNot) {
  Solved(kNear);
  Recording();
  enum { kCloseBox, kEscape, kClose };
  for (int how : {kCloseBox, kEscape, kClose}) {
    SCOPED_TRACE(how);
    Open();
    Spin(IDC_CLEAN_FARSPN, 7.5);
    if (how == kCloseBox) {
      SendMessage(dialog, WM_CLOSE, 0, 0);  // the close box posts Escape's command
      ASSERT_TRUE(RunUntil([&] { return scene.holding == 0; }));
    } else {
      Click(how == kEscape ? IDCANCEL : IDC_CLEAN_CLOSE);
    }
    EXPECT_EQ(scene.holding, 0);
    CleanupParams stored;
    stored.LoadFromScene(&scene);
    EXPECT_EQ(stored.minShift, how == kClose ? 7.5 : 5.0);
    EXPECT_EQ(LastUndo(), how == kClose ? "Cleanup--save scene settings" : "");
    DestroyWindow(dialog);
  }
}

// "Select" for a category without trackers deselects every tracker and
// flashes nothing; "Fix" applies the fixes as one step.
TEST_F(CleanupDialogTest, AnEmptySelectDeselectsAndFixAppliesInOneStep) {
  const int shortOne = Solved(kNear, 0, 3);
  const int good = Solved(kNear);
  scene.SetSelected(good, 1);
  Recording();
  Open();
  scene.flashTrackers.Add(99);
  Toggle(IDC_CLEAN_SELFAR, true);
  EXPECT_EQ(scene.GetInt(A_TRACKER, good, TrkF::Selected), 0);
  EXPECT_EQ(scene.flashTrackers.Count(), 0);
  Toggle(IDC_CLEAN_SELSHORT, true);
  EXPECT_EQ(scene.GetInt(A_TRACKER, shortOne, TrkF::Selected), 1);
  ASSERT_EQ(scene.flashTrackers.Count(), 1);
  EXPECT_EQ(scene.flashTrackers[0], shortOne);
  Click(IDC_CLEAN_FIX);
  EXPECT_EQ(LastUndo(), "Apply fixes");
  EXPECT_EQ(scene.TrackerCount(), 1);  // the short-lived one deleted
  scene.Undo(0);
  EXPECT_EQ(scene.TrackerCount(), 2);
}

// Unlock, change the frame in the main window, lock again: the dialog comes
// back modal with the same settings and counts afresh.
struct Trip {
  int step = 0;
  std::string shortText;
  double farShift = 0;
  bool modelessLocked = false;
} TheTrip;

void DriveTrip(HWND dialog, int templateId) {
  if (templateId != IDD_CLEANUP) return;
  Trip& t = TheTrip;
  if (t.step == 0) {
    SpinnerOf(GetDlgItem(dialog, IDC_CLEAN_FARSPN))->value = 9;
    SendMessage(dialog, WMU_SPINNERNOTIFY, IDC_CLEAN_FARSPN | SPN_CHANGED, 0);
    ButtOf(GetDlgItem(dialog, IDC_CLEAN_UNLOCK))->checked = 1;
    SendMessage(dialog, WM_COMMAND, IDC_CLEAN_UNLOCK, 0);
  } else {
    t.shortText = Text(dialog, IDC_CLEAN_SHORT);
    t.farShift = SpinnerOf(GetDlgItem(dialog, IDC_CLEAN_FARSPN))->value;
    SendMessage(dialog, WM_CLOSE, 0, 0);
  }
  t.step++;
}

TEST_F(CleanupDialogTest, UnlockingAndLockingAgainKeepsTheSettingsAndRecounts) {
  Solved(kNear);
  CleanupParams hpix;  // the command reads the scene's settings
  hpix.fixes &= ~kFixPercentage;
  hpix.SaveToScene(&scene);
  Recording();
  TheTrip = Trip{};
  SetDialogDriveHook(DriveTrip);
  CleanupCommand(&scene);
  EXPECT_EQ(CleanupRunState(), 4);
  EXPECT_EQ(scene.holding, 0);
  CleanupCommand(&scene);  // the command the closing dialog posts
  ASSERT_EQ(CleanupRunState(), 2);
  HWND modeless = CleanupDialogWindow();
  ASSERT_NE(modeless, nullptr);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(modeless, IDC_CLEAN_FIX)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(modeless, IDC_CLEAN_UNLOCK)));
  CleanupCommand(&scene);  // already up: only the alert
  EXPECT_EQ(CleanupRunState(), 2);
  // Meanwhile, in the main window: a short-lived tracker and a new frame.
  scene.mondoDepth = 1;
  Solved(kNear, 0, 2);
  scene.mondoDepth = 0;
  SetCurrentFrame(&scene, 4);
  ButtOf(GetDlgItem(modeless, IDC_CLEAN_UNLOCK))->checked = 0;
  SendMessage(modeless, WM_COMMAND, IDC_CLEAN_UNLOCK, 0);
  EXPECT_FALSE(IsWindow(modeless));
  EXPECT_EQ(CleanupRunState(), 3);
  CleanupCommand(&scene);
  EXPECT_EQ(TheTrip.step, 2);
  EXPECT_EQ(TheTrip.farShift, 9);
  EXPECT_EQ(TheTrip.shortText, "Short-Lived Trackers (1)");
  EXPECT_EQ(CleanupRunState(), 0);
}

}  // namespace
