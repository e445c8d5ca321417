// The "Add many trackers" dialog over a solved camera with linked trails:
// "Available: pending" until the timer's harvest, recounts on changes,
// the start spinner moving the current frame, "Defaults", the swatch, and
// a cancelled dialog leaving the scene alone while its values come back.
#include "tracker/panels/fruitdlg.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/globals.h"
#include "panels/swatch.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/wfpstore.h"
#include "tracker/fruitful.h"
#include "tracker/tests/harvestscene.h"
#include "ui/panels/grouptext.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/vucache.h"

namespace {

// The buffer starts zeroed, so a control that is missing or has no text gives an empty string.
// Text longer than 127 characters is cut.
std::string Text(HWND dialog, int id) {
  char text[128] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

class AddManyDialogTest : public HarvestSceneTestOn<WindowTest> {
protected:
  // The window classes must be registered before a dialog is created from the template, because
  // dialog creation fails when a child control's class is unknown.
  static void SetUpTestSuite() {
    HarvestSceneTestOn<WindowTest>::SetUpTestSuite();
    RegisterGroupAndTextControls();
    RegisterButt();
    RegisterChekr();
    RegisterSpinner();
    RegisterSwatch();
  }
  void SetUp() override {
    HarvestSceneTestOn<WindowTest>::SetUp();
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    VuHolder(WFSRC_SCENE);
    TheWFPStore->Accept("holders");
    // Three points at x = -0.5, -0.1 and 0.3, six units in front of the camera, each linked over
    // 20 frames. They are the 3 that the tests expect as available.
    for (int k = 0; k < 3; ++k) {
      const double X[3] = {-0.5 + 0.4 * k, 0.1, -6};
      Chain(X, Range(0, 19), static_cast<int16_t>(cam));
    }
    scene.mondoDepth = 0;
    // Emptying the undo list here lets the cancel test demand a count of exactly 0.
    scene.FlushUndo();
    harvester.Init(&scene, cam, 0, {});
    harvester.settings = DefaultHarvestSettings(&scene);
    harvester.MeasureSolvedCloud();
  }
  void TearDown() override {
    // The dialog holds a pointer to the harvester member, so it has to go before the fixture does.
    // IsWindow skips a dialog that has already closed.
    if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
    // The drive hook and the runner are global, and would otherwise act on dialogs opened by later
    // tests.
    SetDialogDriveHook(nullptr);
    RunAddManyDialog = nullptr;
    scene.mondoDepth = 1;
    HarvestSceneTestOn<WindowTest>::TearDown();
  }
  void Open() {
    dialog = CreateDialogParam(AppInstance, IDD_FRUITFUL, nullptr, AddManyDlgProc,
                               reinterpret_cast<LPARAM>(&harvester));
    ASSERT_NE(dialog, nullptr);
  }
  void Harvested() {
    // Sending the message directly saves waiting for the real timer. The label is then polled, and
    // a harvest that never reports fails here and not in a later comparison.
    SendMessage(dialog, WM_TIMER, 0, 0);  // the quarter-second timer
    ASSERT_TRUE(RunUntil([&] { return Text(dialog, IDC_FRUIT_AVAIL) != "Available: pending"; }));
  }
  void Spin(int id, double value) {
    // Writing the value alone tells the dialog nothing, so the change notice is sent by hand, with
    // the control id and the SPN_CHANGED flag packed into one WPARAM.
    SpinnerOf(GetDlgItem(dialog, id))->value = value;
    SendMessage(dialog, WMU_SPINNERNOTIFY, static_cast<WPARAM>(id) | SPN_CHANGED, 0);
  }
  Harvester harvester;
  HWND dialog = nullptr;
};

TEST_F(AddManyDialogTest, PendingUntilTheTimersHarvest) {
  Open();
  EXPECT_EQ(Text(dialog, IDC_FRUIT_AVAIL), "Available: pending");
  EXPECT_EQ(harvester.fetchPending, 1);
  Harvested();
  EXPECT_EQ(Text(dialog, IDC_FRUIT_AVAIL), "Available: 3");
  EXPECT_EQ(harvester.fetchPending, 0);
}

TEST_F(AddManyDialogTest, AShotWithoutUnclaimedTrailsReportsNone) {
  scene.mondoDepth = 1;
  scene.ClearBlips(0, -1);
  scene.mondoDepth = 0;
  Open();
  Harvested();
  EXPECT_EQ(Text(dialog, IDC_FRUIT_AVAIL), "Available: 0");
}

TEST_F(AddManyDialogTest, ChangesRecountAndDefaultsDoNot) {
  Open();
  Harvested();
  Spin(IDC_FRUIT_MINLENSPN, 25);  // longer than every trail
  EXPECT_EQ(harvester.settings.minlen, 25);
  EXPECT_EQ(Text(dialog, IDC_FRUIT_AVAIL), "Available: 0");
  SendMessage(dialog, WM_COMMAND, IDC_FRUIT_DEFAULTS, 0);
  EXPECT_EQ(harvester.settings.minlen, 10);
  EXPECT_EQ(Text(dialog, IDC_FRUIT_AVAIL), "Available: 0");  // until the next change
  // CheckDlgButton changes the box without notifying the dialog, so the command follows
  // separately. With the minimum length back at 10, the 20-frame trails fail only by kind.
  CheckDlgButton(dialog, IDC_FRUIT_CORNERS, BST_CHECKED);
  SendMessage(dialog, WM_COMMAND, IDC_FRUIT_CORNERS, 0);
  EXPECT_EQ(Text(dialog, IDC_FRUIT_AVAIL), "Available: 0");  // spots only here
  SendMessage(dialog, WM_COMMAND, IDC_FRUIT_EITHERK, 0);
  EXPECT_EQ(Text(dialog, IDC_FRUIT_AVAIL), "Available: 3");
  // 0.1 x 65535 is 6553.5, hence 6554.
  Spin(IDC_FRUIT_MINAMPLSPN, 0.1);
  EXPECT_EQ(harvester.settings.minampl, 6554);  // 0.1 x 65535, rounded
}

TEST_F(AddManyDialogTest, StartSpinnerMovesTheCurrentFrame) {
  scene.activeShotStart = 0;
  scene.activeShotStop = 19;
  Open();
  Spin(IDC_FRUIT_STARTSPN, 7);
  EXPECT_EQ(harvester.settings.interestStart, 7);
  EXPECT_EQ(scene.currentFrame, 7);
}

TEST_F(AddManyDialogTest, PickingAColourSwitchesSetColourOn) {
  Open();
  // Setting the swatch is not enough: the WM_COMMAND after it makes the dialog read the colour,
  // store it and tick the box.
  SetSwatchColor(GetDlgItem(dialog, IDC_FRUIT_COLOR), COLORREF{0x123456});
  SendMessage(dialog, WM_COMMAND, IDC_FRUIT_COLOR, 0);
  EXPECT_EQ(harvester.settings.color, 0x123456);
  EXPECT_EQ(harvester.settings.set_color, 1);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_FRUIT_SETCOLOR), static_cast<UINT>(BST_CHECKED));
}

TEST_F(AddManyDialogTest, StoredStartOutsideTheShotShowsClamped) {
  // The clamp affects only what the spinner shows. Opening the dialog must not write the clamped 0
  // back into the settings.
  harvester.settings.interestStart = -40;
  Open();
  EXPECT_EQ(SpinnerOf(GetDlgItem(dialog, IDC_FRUIT_STARTSPN))->value, 0);
  EXPECT_EQ(harvester.settings.interestStart, -40);
}

// At namespace scope because the hook lambdas capture nothing. It is set to -1 again before the
// second opening, so 17 can only come from that dialog.
int gMinLen = -1;
TEST_F(AddManyDialogTest, CancelLeavesTheSceneButTheValuesComeBack) {
  RunAddManyDialog = RunAddManyTrackersDialog;
  // The hook must close the dialog itself, as no user is there to do it, and it ignores dialogs
  // with another id.
  SetDialogDriveHook([](HWND d, int id) {
    if (id != IDD_FRUITFUL) return;
    SpinnerOf(GetDlgItem(d, IDC_FRUIT_MINLENSPN))->value = 17;
    SendMessage(d, WMU_SPINNERNOTIFY, IDC_FRUIT_MINLENSPN | SPN_CHANGED, 0);
    SendMessage(d, WM_COMMAND, IDCANCEL, 0);
  });
  const int trackers = scene.TrackerCount();
  HWND parent = Top(10, 10, 200, 200);
  AddManyMoreTrackers(&scene, cam, 0, {}, parent);
  EXPECT_EQ(scene.undoable.Count(), 0);
  EXPECT_EQ(scene.TrackerCount(), trackers);
  // Cancelling leaves no remembered settings, yet the 17 returns on the next opening, so the
  // dialog's values are kept apart from those of a completed command.
  EXPECT_EQ(RememberedHarvestSettings(), nullptr);
  SetDialogDriveHook([](HWND d, int id) {
    if (id != IDD_FRUITFUL) return;
    gMinLen = reinterpret_cast<Harvester*>(GetWindowLongPtr(d, GWLP_USERDATA))->settings.minlen;
    SendMessage(d, WM_COMMAND, IDCANCEL, 0);
  });
  gMinLen = -1;
  AddManyMoreTrackers(&scene, cam, 0, {}, parent);
  EXPECT_EQ(gMinLen, 17);
}

TEST_F(AddManyDialogTest, AddCreatesTheAvailableTrackers) {
  RunAddManyDialog = RunAddManyTrackersDialog;
  SetDialogDriveHook([](HWND d, int id) {
    if (id != IDD_FRUITFUL) return;
    // Refetching before OK avoids depending on the timer's harvest.
    SendMessage(d, WM_COMMAND, IDC_FRUIT_REFETCH, 0);
    SendMessage(d, WM_COMMAND, IDOK, 0);
  });
  HWND parent = Top(10, 10, 200, 200);
  AddManyMoreTrackers(&scene, cam, 0, {}, parent);
  EXPECT_EQ(scene.TrackerCount(), 3);
  Str step;
  scene.DescribeUndo(&step, 0);
  EXPECT_STREQ(step.Text(), "Add many more trackers");
  ASSERT_NE(RememberedHarvestSettings(), nullptr);
}

}  // namespace
