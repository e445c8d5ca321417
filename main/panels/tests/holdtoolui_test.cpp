// The hold-region tool window under a private X server: the refusals of
// the menu entry, the controls shown from the settings, the spinners and
// radios as undo units, Apply as "Hold Region Prep." and the undo tooltip.
#include "panels/holdtoolui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/panels/butt.h"

namespace {

// The list is a function-local static because RecordBox is passed as a hook and has no fixture to
// reach. It outlives each test, so SetUp empties it.
std::vector<std::string>& Boxes() {
  static std::vector<std::string> list;
  return list;
}

// Answers only calls with template id -1, storing the text and returning IDOK so that no box waits
// for input. Real dialog templates get kNoAnswer, and null text is stored as an empty string.
int RecordBox(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  Boxes().push_back(text ? text : "");
  return IDOK;
}

class HoldToolWindowTest : public WindowTest {
 protected:
  HoldToolWindowTest() : scene(1) {}
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    // Created only if absent, since another suite in the same process may already have made the
    // preferences.
    if (!TheWFPrefs) WFPStore::Create();
    RegisterSpinner();
    RegisterButt();
  }
  void SetUp() override {
    WindowTest::SetUp();
    Boxes().clear();
    // The hook outlives the fixture, so the former one is kept here and put back in TearDown.
    previous = SetDialogAnswerHook(RecordBox);
    cam = NewScene(&scene);
    scene.mainWindow = Top(100, 80, 400, 300, WS_OVERLAPPEDWINDOW, "main");
    scene.Begin(QM_BEGIN_TAG);
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
    scene.Accept("shot");
  }
  void TearDown() override {
    // The window goes first, while the scene it was opened on still exists. A test that closed the
    // window itself leaves this pointer null.
    if (scene.holdToolWindow) DestroyWindow(scene.holdToolWindow);
    SetDialogAnswerHook(previous);
    WindowTest::TearDown();
  }
  // Both ends are inclusive: the bit is set at a and cleared at b + 1. HoldRegion(40, 59) sets it
  // at frame 40 and clears it at 60, giving 20 held frames.
  void HoldRegion(int a, int b) {
    scene.Begin(QM_BEGIN_TAG);
    scene.SetObjSoftLockBits(cam, a, 0x100, 0x100);
    scene.SetObjSoftLockBits(cam, b + 1, 0, 0x100);
    scene.Accept("hold");
  }
  // OpenHoldTool is a toggle, so call this only while the window is closed. After a refusal the
  // result is null.
  HWND Open() {
    OpenHoldTool(&scene);
    return scene.holdToolWindow;
  }
  std::string LastUndo() {
    Str s;
    return scene.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  // Sends a whole drag as one message: the begin, changed and end flags are combined with the
  // control id in wParam. A failed ASSERT here leaves only this helper, not the calling test.
  void Spin(HWND dlg, int id, double value) {
    Spinner* s = SpinnerOf(GetDlgItem(dlg, id));
    ASSERT_NE(s, nullptr) << id;
    SpinnerSetValue(s, value);
    SendMessage(dlg, WMU_SPINNERNOTIFY, static_cast<WPARAM>(id) | SPN_DRAGBEGIN | SPN_CHANGED | SPN_DRAGEND,
                reinterpret_cast<LPARAM>(s->window));
  }

  QilI scene;
  ObjRef cam;
  DialogAnswerHook previous = nullptr;
};

TEST_F(HoldToolWindowTest, TheMenuEntryRefusesWithoutACameraWithHoldRegions) {
  // The new scene has a camera but no hold region yet, so this reaches the first refusal.
  EXPECT_EQ(Open(), nullptr);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "No hold regions defined, use solver panel");
  scene.Begin(QM_BEGIN_TAG);
  ObjRef moving = scene.NewObject(1);
  scene.Accept("object");
  // Making the non-camera object active selects the other refusal; the first box stays in the
  // list, hence back().
  scene.activeObject = moving;
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(Boxes().back(), "Hold regions apply only to cameras");
}

TEST_F(HoldToolWindowTest, TheWindowShowsTheSettingsAndTheMenuEntryClosesIt) {
  HoldRegion(40, 59);
  HWND dlg = Open();
  ASSERT_NE(dlg, nullptr);
  char caption[64] = {};
  GetWindowText(dlg, caption, sizeof caption);
  EXPECT_STREQ(caption, "At-Hold Tracker Prep.");
  // A new scene: clone to far, all trackers, every transition.
  EXPECT_EQ(IsDlgButtonChecked(dlg, kHoldCloneToFar), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kHoldAllTrackers), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kHoldAllTransitions), BST_CHECKED);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, kHoldCombineFar)));
  // The percentage applies to the convert mode, so it starts disabled though it already shows its
  // value. Choosing kHoldConvertSome below swaps the enabled state with kHoldCombineFar.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, kHoldPercent)));
  EXPECT_EQ(SpinnerOf(GetDlgItem(dlg, kHoldPercent))->value, 30);
  EXPECT_EQ(SpinnerOf(GetDlgItem(dlg, kHoldMinimumLength))->value, 6);
  SendMessage(dlg, WM_COMMAND, kHoldConvertSome, 0);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::HoldMode), 3);
  EXPECT_EQ(LastUndo(), "Set hold mode");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, kHoldPercent)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, kHoldCombineFar)));
  SendMessage(dlg, WM_COMMAND, kHoldSelected, 0);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::HoldAllTrackers), 0);
  EXPECT_EQ(LastUndo(), "Set hold sel/all");
  OpenHoldTool(&scene);  // open: closes it
  Pump(5);
  EXPECT_EQ(scene.holdToolWindow, nullptr);
  EXPECT_FALSE(IsWindow(dlg));
}

TEST_F(HoldToolWindowTest, SpinnersStoreTheirValuesAsUndoUnits) {
  HoldRegion(40, 59);
  HWND dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // The spinner works in percent and the scene stores a fraction: 40 becomes 0.4.
  Spin(dlg, kHoldPercent, 40);
  EXPECT_DOUBLE_EQ(scene.GetDouble(A_SCENE, ScnF::HoldFraction), 0.4);
  EXPECT_EQ(LastUndo(), "Hold Convert percent");
  // Sent to the spinner's own window, not the dialog, so this also covers the spinner passing its
  // reset on to the scene.
  SendMessage(GetDlgItem(dlg, kHoldPercent), WM_RBUTTONDOWN, 0, 0);  // reset to 30
  EXPECT_DOUBLE_EQ(scene.GetDouble(A_SCENE, ScnF::HoldFraction), 0.3);
  // A fractional length is rounded, not truncated: 8.6 gives 9, where truncation would give 8.
  Spin(dlg, kHoldMinimumLength, 8.6);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::HoldMinimumLength), 9);
  EXPECT_EQ(LastUndo(), "Hold minimum len");
  Spin(dlg, kHoldFarOverlap, 4);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::HoldFarOverlap), 4);
  EXPECT_EQ(LastUndo(), "Hold far overlap");
}

TEST_F(HoldToolWindowTest, ApplyIsOneUndoUnitAndTheUndoTipNamesIt) {
  HoldRegion(40, 59);
  scene.Begin(QM_BEGIN_TAG);
  const int t = scene.CreateTracker(cam.row);
  scene.SetEnable(t, 0, true);
  // Positions on all 100 frames let the tracker span the whole region and the frames on both sides
  // of it.
  for (int f = 0; f <= 99; ++f) scene.SetPos2D(t, f, 7, 0.001 * f, 0, true, 0);
  scene.Accept("tracker");
  HWND dlg = Open();
  ASSERT_NE(dlg, nullptr);
  SendMessage(dlg, WM_COMMAND, kHoldApply, 0);
  EXPECT_EQ(LastUndo(), "Hold Region Prep.");
  // The default settings, clone to far and all trackers, apply here, so the tracker needs no
  // selection: one becomes two.
  EXPECT_EQ(scene.TrackerCount(), 2);  // a far clone for the region
  char* tip = nullptr;
  // The callee allocates the text and the caller releases it with free, once per call.
  HoldToolTipText(&scene, kHoldUndo, &tip);
  ASSERT_NE(tip, nullptr);
  EXPECT_STREQ(tip, "Undo Hold Region Prep.");
  std::free(tip);
  HoldToolTipText(&scene, kHoldApply, &tip);
  EXPECT_STREQ(tip, "tooltip???");
  std::free(tip);
  // Nothing near the current frame: the box, and no unit.
  SendMessage(dlg, WM_COMMAND, kHoldNearest, 0);
  // The region's transitions lie at 40 and 60, so frame 80 is 20 frames past the closer one.
  scene.currentFrame = 80;
  // Counted after the mode click, which can add an undo unit of its own; only Apply is measured.
  const int units = scene.undoable.Count();
  SendMessage(dlg, WM_COMMAND, kHoldApply, 0);
  EXPECT_EQ(Boxes().back(), "No nearby transition to consider");
  EXPECT_EQ(scene.undoable.Count(), units);
}

}  // namespace
