// The tracker panel and its refresh over a real dialog from its template:
// the tracking mode while it is open, spinner edits as undo steps, the
// gain's stored form, the frame field, mixed states and key indicators,
// the ZWT button, the state tooltips and the lock position's axis mode.
#include "tracker/panels/trkpanel.h"

#include <string>
#include <vector>

#include "camview/camhooks.h"
#include "core/base/globals.h"
#include "panels/swatch.h"
#include "panels/spinner.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/panels/trackvu.h"
#include "tracker/neuralhook.h"
#include "tracker/panels/trkpanel_pvt.h"
#include "tracker/tests/trkpanelclasses.h"
#include "ui/panels/butt.h"
#include "ui/panels/redit.h"
#include "ui/panels/tooltip.h"
#include "ui/tests/icontest.h"

namespace {

// The fixture opens the real dialog on a scene of its own: 100 frames, the current one 10, nothing
// selected. Tests change the scene directly or send the dialog the messages its controls would
// send, then compare what the scene stores with what the controls show.
class TrackerPanelTest : public WindowTest {
 protected:
  TrackerPanelTest() : scene(1) {}
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterTrackerPanelClasses();
  }
  void SetUp() override {
    WindowTest::SetUp();
    // The preference store is global and is made just once, so a preference set by one test stays
    // set for the next unless that test puts it back.
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    cam = NewScene(&scene);
    // The raised depth marks a whole-scene change, which lets these writes go without a Begin and
    // Accept. It is lowered again before the dialog exists, because the panel's own edits have to
    // become undo steps.
    scene.mondoDepth++;
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
    scene.mondoDepth--;
    // Frame 10 lies inside the 0-19 range that Tracker() fills, so a new tracker has a position at
    // the current frame but no key there.
    scene.currentFrame = 10;
    top = Top(50, 50, 260, 700);
    dialog = Make(CreateDialogParam(AppInstance, IDD_TRACKER_PANEL, top, TrackerPanelEntry,
                                    reinterpret_cast<LPARAM>(&scene)));
    ASSERT_NE(dialog, nullptr);
  }
  // A tracker valid on frames 0-19, selected when asked.
  int Tracker(bool select = true) {
    scene.mondoDepth++;
    int t = scene.CreateTracker(cam.row);
    scene.SyncCache();
    scene.SetEnable(t, 0, true);
    for (int f = 0; f < 20; ++f) scene.SetPos2D(t, f, 7, 0.1, 0.2, false, 0);
    // Selecting adds to the selection: two calls leave both trackers selected, which the tests of
    // mixed states build on.
    if (select) scene.SetSelected(t, 1);
    scene.RebuildObjectTrackerLists();
    scene.mondoDepth--;
    return t;
  }
  Spinner* Spin(int id) { return SpinnerOf(GetDlgItem(dialog, id)); }
  Butt* Button(int id) { return PanelButt(GetDlgItem(dialog, id)); }
  // A typed value: begin, change and end in one notification.
  void Type(int id, double v) {
    // The value is written straight into the control, so the scene learns of it through the
    // notification alone.
    Spinner* sp = Spin(id);
    sp->value = v;
    // The control's id sits in the low bits with the three flags ORed in. Begin and end travel in
    // one message, so an edit opens and closes its undo step before SendMessage returns.
    SendMessage(dialog, WMU_SPINNERNOTIFY, static_cast<WPARAM>(id) | SPN_DRAGBEGIN | SPN_CHANGED | SPN_DRAGEND, 0);
  }
  // Sent, not posted: the controls are up to date when this returns and can be checked at once.
  void Refresh() { SendMessage(dialog, WMU_PANELREFRESH_MSG, 0, 0); }
  // With no undo steps the name stays empty, so a test that expects a step fails on the text and
  // Last() is not called on an empty list.
  Str LastStep() {
    Str name;
    if (scene.undoable.Count() > 0) scene.undoable.Last()->GetName(&name);
    return name;
  }

  QilI scene;
  ObjRef cam;
  HWND top = nullptr, dialog = nullptr;
};

TEST_F(TrackerPanelTest, TheTrackingModeIsOnWhileThePanelExists) {
  EXPECT_EQ(scene.trackingMode, 1);
  EXPECT_EQ(scene.panelWindows[0], dialog);
  // Switched on by hand so that the 0 expected after the window is gone shows that closing the
  // panel ends create mode too.
  scene.ui.createTrkMode = 1;
  RECT floating;
  // Read while the panel is still open, since the position to be remembered is the one the window
  // had before the destroy.
  GetWindowRect(top, &floating);
  DestroyWindow(dialog);
  EXPECT_EQ(scene.trackingMode, 0);
  EXPECT_EQ(scene.ui.createTrkMode, 0);
  EXPECT_EQ(scene.panelWindows[0], nullptr);
  // The panel floated in a window of its own: the next opening goes there.
  EXPECT_EQ(scene.floatPositions[0].x, floating.left);
  EXPECT_EQ(scene.floatPositions[0].y, floating.top);
}

// Every button shows its icon, Type and Channel one per state, Backwards,
// Done and Enable one for each of their two states, and the small playback
// bar the play bar's transport icons.
TEST_F(TrackerPanelTest, TheToolAndTransportButtonsShowTheirIcons) {
  const struct {
    int id, cell;
    const char* name;
  } kTools[] = {
      {IDC_TRK_CREATE, kIconCreate, "Create"}, {IDC_TRK_DELETE, kIconDelete, "Delete"},
      {IDC_TRK_FINAL, kIconFinalize, "Fin."},  {IDC_TRK_DONE, kIconLocked, "Done"},
      {IDC_TRK_BWD, kIconBackwards, "Backwards"}, {IDC_TRK_ENA, kIconOn, "Enable"},
      {IDC_TRK_TYPE, kIconMatch, "Type"},      {IDC_TRK_CHANNEL, kIconRgb, "Channel"},
      {IDC_MAKEKEY, kIconKeyNow, "Now"},       {IDC_TRK_HANDANIM, kIconByHand, "By Hand"},
      {IDC_TRK_CLIFF, kIconCliff, "Cliff"},    {IDC_TRK_EDITOFF, kIconEditOffset, "E"},
      {IDC_TRK_HASOFF, kIconOffset, "Offset"}, {IDC_TRK_CLONEOFF, kIconNewOffset, "New+"},
      {IDC_TRK_EXACT, kIconExact, "Exact"},    {IDC_TRK_ZWT, kIconZwt, "ZWT"},
  };
  for (const auto& k : kTools) EXPECT_TRUE(ShowsSheetIcon(dialog, k.id, k.cell, k.name));
  // The order matters as much as the icons: the index into choices is the value the button's
  // choice takes. Done, for example, has the unlocked icon at 0 and the locked one at 1, matching
  // the stored flag.
  const struct {
    int id;
    std::vector<intptr_t> cells;
  } kStates[] = {
      {IDC_TRK_TYPE, {kIconMatch, kIconDarkSpot, kIconBrightSpot, kIconSymmetric, kIconPlanar, kIconNeural}},
      {IDC_TRK_CHANNEL, {kIconRgb, kIconRed, kIconGreen, kIconBlue, kIconLuma, kIconAlpha}},
      {IDC_TRK_BWD, {kIconForwards, kIconBackwards}},
      {IDC_TRK_DONE, {kIconUnlocked, kIconLocked}},
      {IDC_TRK_ENA, {kIconOff, kIconOn}},
  };
  for (const auto& k : kStates) {
    Butt* b = Button(k.id);
    EXPECT_EQ(std::vector<intptr_t>(b->choices, b->choices + b->choiceCount), k.cells) << k.id;
  }
  const struct {
    int id, cell;
  } kTransport[] = {{IDC_PB_REWIND, 2}, {IDC_PB_TOEND, 3}, {IDC_PB_BACK1, 4}, {IDC_PB_FWD1, 5},
                    {IDC_PB_BACKKEY, 6}, {IDC_PB_FWDKEY, 7}, {IDC_PB_PLAY, 8}};
  for (const auto& k : kTransport) {
    Butt* b = Button(k.id);
    // An assertion that ends the test, because the next lines read through the pointer.
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->normalImage, nullptr) << k.id;
    EXPECT_EQ(b->defaultCell, k.cell) << k.id;
  }
  // Play has to report the press itself, not just the click on release, or playback could not be
  // stopped at the moment the button goes down.
  EXPECT_EQ(Button(IDC_PB_PLAY)->notifiesPress, 1);
}

// Backwards, Done and Enable show the icon of the selected tracker's state;
// a mixed selection dims the icon it showed.
TEST_F(TrackerPanelTest, TwoStateButtonsShowTheIconOfTheirState) {
  const int t = Tracker();
  const int other = Tracker();
  const struct {
    int id, field;
  } kFlags[] = {{IDC_TRK_BWD, TrkF::Direction}, {IDC_TRK_DONE, TrkF::IsDone}};
  for (const auto& k : kFlags) {
    // On comes first and off second, so the loop leaves both trackers off and the button on icon
    // 0. Setting one tracker afterwards makes the mix: checked turns to -1 while choice keeps that
    // 0.
    for (int on : {1, 0}) {
      scene.mondoDepth++;
      for (int row : {t, other}) scene.SetInt(on, A_TRACKER, row, k.field);
      scene.mondoDepth--;
      Refresh();
      EXPECT_EQ(Button(k.id)->choice, on) << k.id;
      EXPECT_EQ(Button(k.id)->checked, on) << k.id;
    }
    scene.mondoDepth++;
    scene.SetInt(1, A_TRACKER, other, k.field);
    scene.mondoDepth--;
    Refresh();
    EXPECT_EQ(Button(k.id)->checked, -1) << k.id << ": mixed";
    EXPECT_EQ(Button(k.id)->choice, 0) << k.id << ": the icon it showed";
  }
  // Enable is set per frame and not through a plain field, so it stays out of the table. It is
  // switched off at frame 10, the frame the panel shows.
  scene.mondoDepth++;
  scene.SetEnable(t, 10, false);
  scene.SetEnable(other, 10, false);
  scene.mondoDepth--;
  Refresh();
  EXPECT_EQ(Button(IDC_TRK_ENA)->choice, 0);
}

// The play button shows the direction while stopped and is down while
// playback runs.
TEST_F(TrackerPanelTest, ThePlayButtonShowsTheDirectionAndIsDownWhilePlaying) {
  Butt* play = Button(IDC_PB_PLAY);
  ASSERT_EQ(play->choiceCount, 2);
  // The sign of the rate picks the icon for the stopped state, and a play state other than 0 picks
  // choice 1. With rate -1 and state 1, choices[0] is cell 9 while the button shows choice 1.
  // State 2, which a press during playback sets, still counts as running.
  const struct {
    double rate;
    int playState;
    intptr_t stoppedCell;
    int choice;
  } kCases[] = {{1, 0, 8, 0}, {-1, 0, 9, 0}, {-1, 1, 9, 1}, {1, 2, 8, 1}};
  for (const auto& c : kCases) {
    scene.ui.pbRate = c.rate;
    scene.playState = c.playState;
    Refresh();
    EXPECT_EQ(play->choices[0], c.stoppedCell) << c.rate << ", " << c.playState;
    EXPECT_EQ(play->choice, c.choice) << c.rate << ", " << c.playState;
  }
  scene.playState = 0;
}

// A press while playing stops at once, and the button swallows the release
// that follows, so it does not start playback again.
TEST_F(TrackerPanelTest, PressingPlayWhilePlayingStopsAndSwallowsTheRelease) {
  Butt* play = Button(IDC_PB_PLAY);
  for (int state : {0, 1}) {
    scene.playState = state;
    play->swallowRelease = 0;
    // The control id goes in the low word and the notification code in the high word. From state 0
    // the press changes nothing; from state 1 it asks for the stop by setting state 2 and marks
    // the coming release to be ignored.
    SendMessage(dialog, WM_COMMAND, IDC_PB_PLAY | (kButtPress << 16), 0);
    EXPECT_EQ(scene.playState, state == 1 ? 2 : 0);
    EXPECT_EQ(play->swallowRelease, state);
  }
  scene.playState = 0;
}

TEST_F(TrackerPanelTest, ASizeEditOnAFrameWithoutAKeyIsOneStepThatKeysBoth) {
  int t = Tracker();
  // Counted after the tracker is made, so the difference is the spinner edit alone.
  const int steps = scene.undoable.Count();
  Type(IDC_TRK_SPNSZ, 0.03);
  EXPECT_EQ(scene.undoable.Count(), steps + 1);
  EXPECT_STREQ(LastStep().Text(), "Set Tracker Size");
  EXPECT_TRUE(scene.HasKeyAt(t, 10));
  EXPECT_NEAR(scene.GetSize(t, 10), 0.03, 1e-9);
  // One undo has to take back both the key and the size; were they two steps, one of them would
  // survive here.
  scene.Undo(0);
  EXPECT_FALSE(scene.HasKeyAt(t, 10));
  EXPECT_NE(scene.GetSize(t, 10), 0.03);
}

TEST_F(TrackerPanelTest, AGainOfOneIsStoredAsOneHalfAndShownAgainAsOne) {
  int t = Tracker();
  Type(IDC_TRK_SPNGAIN, 1);
  EXPECT_STREQ(LastStep().Text(), "Gain");
  EXPECT_DOUBLE_EQ(scene.GetDouble(A_TRACKER, t, TrkF::Gain), 0.5);
  // A wrong value is planted without a notification, so the 1 expected below must come from the
  // stored 0.5 by way of the refresh and cannot be left over from the typing.
  Spin(IDC_TRK_SPNGAIN)->value = 7;
  Refresh();
  EXPECT_DOUBLE_EQ(Spin(IDC_TRK_SPNGAIN)->value, 1);
}

TEST_F(TrackerPanelTest, TypedFrameNumbersCountFromTheShotsFirstNumber) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(1, 16);  // "First Frame is 1"
  TheWFPStore->Accept("Test setting");
  SetDlgItemText(dialog, IDC_PB_FRAME, "100");
  SendMessage(dialog, kREditChanged, IDC_PB_FRAME, 0);
  // Numbering from 1 makes the typed 100 mean frame 100 - 1 = 99, the last frame of the shot.
  EXPECT_EQ(scene.currentFrame, 99);
  SetDlgItemText(dialog, IDC_PB_FRAME, "x");
  SendMessage(dialog, kREditChanged, IDC_PB_FRAME, 0);
  EXPECT_EQ(scene.currentFrame, 99) << "no number: the frame stays";
  // The preferences outlive this test, so numbering from 0 is put back for the tests that follow.
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(0, 16);
  TheWFPStore->Accept("Test setting");
}

TEST_F(TrackerPanelTest, WithNothingSelectedSpinnersAreDisabledAndMixedUnlessCreating) {
  Refresh();
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_TRK_SPNSZ)));
  EXPECT_EQ(Spin(IDC_TRK_SPNSZ)->mixed, 1);
  EXPECT_EQ(Button(IDC_TRK_ENA)->checked, -1);
  // The selection is still empty; create mode by itself must enable the spinner and clear its
  // mixed state.
  scene.ui.createTrkMode = 1;
  Refresh();
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_TRK_SPNSZ)));
  EXPECT_EQ(Spin(IDC_TRK_SPNSZ)->mixed, 0);
}

TEST_F(TrackerPanelTest, DisagreeingSizesShowMixedUntilBothAreSet) {
  int a = Tracker(), b = Tracker();
  scene.mondoDepth++;
  // The sizes are set at frame 0 and differ at frame 10 as well, where the panel reads them.
  scene.SetSize(a, 0, 0.02);
  scene.SetSize(b, 0, 0.03);
  scene.mondoDepth--;
  Refresh();
  EXPECT_EQ(Spin(IDC_TRK_SPNSZ)->mixed, 1);
  Type(IDC_TRK_SPNSZ, 0.025);
  // No refresh is sent in between: the edit itself has to reach both trackers and clear the mixed
  // state.
  EXPECT_EQ(Spin(IDC_TRK_SPNSZ)->mixed, 0);
  EXPECT_DOUBLE_EQ(Spin(IDC_TRK_SPNSZ)->value, 0.025);
}

TEST_F(TrackerPanelTest, AFeatureTrackerAloneLeavesTheSizeSpinnerDisabled) {
  int t = Tracker();
  scene.mondoDepth++;
  // This blip source is what makes it a feature tracker; the size spinner goes dead while the
  // position spinner stays usable.
  scene.SetInt(3, A_TRACKER, t, TrkF::BlipSource);
  scene.mondoDepth--;
  Refresh();
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_TRK_SPNSZ)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_TRK_SPNPX))) << "positions count for all";
}

TEST_F(TrackerPanelTest, KeysOnTwoOfThreeShowNowOffAndAKeyIndicatorOfTwo) {
  int a = Tracker(), b = Tracker();
  Tracker();
  scene.mondoDepth++;
  for (int t : {a, b}) {
    scene.SetKey(t, 10, 0.1, 0.2, false);
    scene.SetPos2D(t, 10, 15, 0.1, 0.2, false, 0);
  }
  scene.mondoDepth--;
  Refresh();
  // Keys on part of the selection read as plain off here, not as the -1 that the two-state buttons
  // use for a mix. The partial state shows in the spinner's key indicator.
  EXPECT_EQ(Button(IDC_MAKEKEY)->checked, 0);
  EXPECT_EQ(Spin(IDC_TRK_SPNPX)->keyIndicator, 2);
}

TEST_F(TrackerPanelTest, TwoZWTsAndARegularTrackerShowZWTQuestion) {
  int a = Tracker(), b = Tracker();
  Tracker();
  scene.mondoDepth++;
  for (int t : {a, b}) scene.SetInt(1, A_TRACKER, t, TrkF::ZeroWeighted);
  scene.mondoDepth--;
  Refresh();
  EXPECT_STREQ(Button(IDC_TRK_ZWT)->caption.Text(), "ZWT?");
  // A mixed selection leaves this button down and puts the question mark in its caption, so the
  // caption must be checked along with the state. Once just the regular tracker is selected, both
  // have to go back.
  EXPECT_GT(Button(IDC_TRK_ZWT)->checked, 0);
  scene.mondoDepth++;
  scene.SetSelected(a, 0);
  scene.SetSelected(b, 0);
  scene.mondoDepth--;
  Refresh();
  EXPECT_STREQ(Button(IDC_TRK_ZWT)->caption.Text(), "ZWT");
  EXPECT_EQ(Button(IDC_TRK_ZWT)->checked, 0);
}

TEST_F(TrackerPanelTest, TheStateButtonsTooltipsFollowTheirState) {
  int t = Tracker();
  Refresh();
  MyToolTipInfo* tip = ToolTipInfoOf(GetDlgItem(dialog, IDC_TRK_DONE));
  ASSERT_NE(tip, nullptr);
  EXPECT_STREQ(tip->text.Text(), "Tracker(s) are not done/locked");
  scene.mondoDepth++;
  scene.SetInt(1, A_TRACKER, t, TrkF::IsDone);
  scene.mondoDepth--;
  Refresh();
  // The tooltip is looked up again after the refresh, so the test does not depend on the earlier
  // pointer staying valid.
  EXPECT_STREQ(ToolTipInfoOf(GetDlgItem(dialog, IDC_TRK_DONE))->text.Text(), "Tracker(s) are done and locked");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_TRK_SPNSZ))) << "a done selection";
}

TEST_F(TrackerPanelTest, ErrorTextsNeedASolvedTrackerAndAPositionAtTheFrame) {
  int t = Tracker();
  auto text = [&](int id) {
    char buffer[64] = {};
    GetDlgItemText(dialog, id, buffer, sizeof buffer);
    return std::string(buffer);
  };
  Refresh();
  EXPECT_EQ(text(IDC_TRK_TERR), "");
  EXPECT_EQ(text(IDC_TRK_FERR), "");
  scene.mondoDepth++;
  // Solving and storing an error is enough for the tracker's own text. The frame's text also needs
  // a position at frame 10, which the next position write takes away, so it stays empty.
  scene.SetInt(1, A_TRACKER, t, TrkF::SolveState);
  scene.SetDouble(0.01, A_TRACKER, t, TrkF::Error);
  scene.SetPos2D(t, 10, 3, 0, 0, false, 0);  // lost at the frame
  scene.mondoDepth--;
  Refresh();
  // The shot without images is 1920 pixels wide: 0.01 x 0.5 x 1920.
  EXPECT_EQ(text(IDC_TRK_TERR), "T: 9.600 hpix");
  EXPECT_EQ(text(IDC_TRK_FERR), "");
}

TEST_F(TrackerPanelTest, TheLockPositionShowsInTheAxisMode) {
  int t = Tracker();
  scene.mondoDepth++;
  const Vector lock{1, 2, 3};
  scene.Set(DT_VECTOR, &lock, sizeof lock, A_TRACKER, t, TrkF::LockPos);
  scene.mondoDepth--;
  // The lock spinners live in a bare window, not in the tracker panel: the update function finds
  // them by control id in the window it is given.
  HWND coords = Top(400, 50, 200, 100);
  for (int id : {IDC_CRD_LOCKX, IDC_CRD_LOCKY, IDC_CRD_LOCKZ}) {
    Child(coords, 0, (id - IDC_CRD_LOCKX) * 20, 100, 18, WS_CHILD | WS_VISIBLE, "Spinner", id);
    // The wide minimum makes room for the -2 that axis mode 1 has to show.
    SpinnerOf(GetDlgItem(coords, id))->minimum = -1e9;
  }
  struct Case {
    int mode;
    double x, y, z;
  };
  // For the stored lock (1, 2, 3), mode 0 shows it as it is, mode 1 shows x, z, -y, which is (1,
  // 3, -2), and mode 2 shows x, z, y, which is (1, 3, 2).
  for (const Case& c : {Case{0, 1, 2, 3}, Case{1, 1, 3, -2}, Case{2, 1, 3, 2}}) {
    scene.mondoDepth++;
    scene.SetInt(c.mode, A_SCENE, ScnF::AxisMode);
    scene.mondoDepth--;
    const double want[3] = {c.x, c.y, c.z};
    for (int k = 0; k < 3; ++k) {
      // One spinner is updated per call. Adding k to the first id relies on the three lock ids
      // being consecutive.
      UpdateTrackerSpinners(&scene, coords, IDC_CRD_LOCKX + k, 0);
      EXPECT_DOUBLE_EQ(SpinnerOf(GetDlgItem(coords, IDC_CRD_LOCKX + k))->value, want[k]) << c.mode << " " << k;
    }
  }
}

// The answer hook is a plain function and cannot capture, so the texts and the answer pass through
// globals. A test clears the list before using it.
std::vector<std::string> gBoxes;
int gBoxAnswer = 1;
int AnswerBoxes(int templateId, const char*, const char* text) {
  // Boxes without a dialog template come with id -1; for other dialogs the hook gives no answer.
  if (templateId != -1) return kNoAnswer;
  gBoxes.push_back(text ? text : "");
  return gBoxAnswer;
}

TEST_F(TrackerPanelTest, TheKeySmoothWarningShowsOnceARun) {
  Tracker();
  scene.mainWindow = Top(10, 10, 100, 100, WS_OVERLAPPEDWINDOW, "main");
  gBoxes.clear();
  // The warning reaches a window as message 3864 with its text in lParam. Returning true for that
  // message marks it as handled here; the rest go their normal way.
  Override() = [](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
    if (msg == 3864) gBoxes.push_back(reinterpret_cast<const char*>(lParam));
    return msg == 3864;
  };
  // The warned flag is global, so a warning raised earlier in the run would keep this test's from
  // showing.
  TrackerKeySmoothWarned = 0;
  Type(IDC_TRK_SPNMIX, 10);
  // Messages are pumped before the check, so that a warning raised by mistake at 10 would have
  // arrived.
  Pump(20);
  EXPECT_TRUE(gBoxes.empty()) << "below the preference's 20";
  Type(IDC_TRK_SPNMIX, 25);
  Type(IDC_TRK_SPNMIX, 30);
  RunUntil([] { return !gBoxes.empty(); }, 2000);
  // The extra pumping after the first warning gives a second one, from the edit to 30, the time to
  // turn up and fail the count.
  Pump(20);
  ASSERT_EQ(gBoxes.size(), 1u);
  // Searching backwards from position 0 can match at the start alone, so this tests the beginning
  // of the text.
  EXPECT_EQ(gBoxes[0].rfind("Warning: large Key Smooth values", 0), 0u);
  EXPECT_STREQ(LastStep().Text(), "Mix Zone");
  Override() = nullptr;
  scene.mainWindow = nullptr;
}

// The button toggles the one edit-offset mode that the camera views, the
// nudges and the saved view state read, and shows it after a refresh.
TEST_F(TrackerPanelTest, EditOffsetTogglesTheSceneEditOffsetMode) {
  Tracker();
  for (int expected : {1, 0}) {
    SendMessage(dialog, WM_COMMAND, IDC_TRK_EDITOFF, 0);
    EXPECT_EQ(scene.ui.editOffsets, expected);
    Refresh();
    EXPECT_EQ(Button(IDC_TRK_EDITOFF)->checked > 0 ? 1 : 0, expected);
  }
}

TEST_F(TrackerPanelTest, RightClickingTypeSwapsDarkAndBrightButKeepsPlanar) {
  int t = Tracker();
  struct Case {
    int shown, stored;
  };
  // The new type follows from the choice the button shows, not from the stored type: in the third
  // case the tracker still holds 1, yet a shown 0 stores 3. Types 1 and 2 swap, as do 0 and 3, and
  // 4 stays.
  for (const Case& c : {Case{1, 2}, Case{2, 1}, Case{0, 3}, Case{3, 0}, Case{4, 4}}) {
    Button(IDC_TRK_TYPE)->choice = c.shown;
    SendMessage(dialog, WM_COMMAND, IDC_TRK_TYPE | (1 << 16), 0);
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Kind), c.stored) << c.shown;
  }
  EXPECT_STREQ(LastStep().Text(), "Tracker Type");
}

int gNetAnswer = -3;
int AnswerNeuralNet(int templateId, const char*, const char*) { return templateId == 239 ? gNetAnswer : kNoAnswer; }

TEST_F(TrackerPanelTest, MakingTrackersNeuralAsksForTheirNetwork) {
  int t = Tracker();
  scene.mondoDepth++;
  scene.SetString("older", A_TRACKER, t, TrkF::NnModel);
  scene.mondoDepth--;
  DialogAnswerHook saved = SetDialogAnswerHook(AnswerNeuralNet);
  struct Case {
    int answer;
    const char* name;
  };
  // Answer -3 keeps the network name the tracker has, and -1 stores an empty one. The first case
  // leaves "older" in place, so the second really has a name to clear. Either way the type ends as
  // 5.
  for (const Case& c : {Case{-3, "older"}, Case{-1, ""}}) {
    gNetAnswer = c.answer;
    Button(IDC_TRK_TYPE)->choice = 5;
    SendMessage(dialog, WM_COMMAND, IDC_TRK_TYPE, 0);
    Str name;
    scene.GetString(&name, A_TRACKER, t, TrkF::NnModel);
    EXPECT_STREQ(name.Text(), c.name) << c.answer;
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Kind), 5);
  }
  SetDialogAnswerHook(saved);
}

// A tracker made by a click takes the current neural model, but only one
// that is still offered.
TEST_F(TrackerPanelTest, ClickCreatedTrackersTakeTheCurrentOfferedModel) {
  NeuralHooks hooks;
  hooks.offered = [] { return std::vector<std::string>{"nets/a", "nets/b"}; };
  InstallNeuralHooks(hooks);
  // A preference naming a model outside the offered list gives the same empty name as no
  // preference. The empty case comes last and so leaves the preference empty for later tests.
  struct Case {
    const char* pref;
    const char* model;
  } cases[] = {{"nets/b", "nets/b"}, {"nets/gone", ""}, {"", ""}};
  for (const Case& c : cases) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetString(c.pref, kPrefNnSupvModel);
    TheWFPStore->Accept("Test setting");
    NewTrackerSettings st;
    ASSERT_TRUE(TrackerPanelNewTrackerSettings(&scene, &st));
    EXPECT_EQ(st.nnModel, c.model) << c.pref;
  }
  // The installed hooks are global too; empty ones replace them so that later tests do not see the
  // made-up models.
  InstallNeuralHooks(NeuralHooks{});
}

TEST_F(TrackerPanelTest, ChannelFiveChangesOnlyThePlanarTrackersOfTheSelection) {
  int planar = Tracker(), other = Tracker();
  scene.mondoDepth++;
  scene.SetInt(4, A_TRACKER, planar, TrkF::Kind);
  // The other tracker starts on channel 2, so an edit that wrongly reached it would show as 5.
  scene.SetInt(2, A_TRACKER, other, TrkF::Channel);
  scene.mondoDepth--;
  Button(IDC_TRK_CHANNEL)->choice = 5;
  SendMessage(dialog, WM_COMMAND, IDC_TRK_CHANNEL, 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, planar, TrkF::Channel), 5);
  EXPECT_EQ(scene.GetInt(A_TRACKER, other, TrkF::Channel), 2);
  EXPECT_STREQ(LastStep().Text(), "Tracker Channel");
}

TEST_F(TrackerPanelTest, CloningWithOffsetsAndYesLocksTheSourcesAndSelectsUnlockedClones) {
  int a = Tracker(), b = Tracker();
  scene.mondoDepth++;
  for (int t : {a, b}) {
    scene.SetOffsetActive(t, 0, true);
    scene.SetOffset(t, 0, 0.01, 0.02);
  }
  scene.mondoDepth--;
  DialogAnswerHook saved = SetDialogAnswerHook(AnswerBoxes);
  gBoxes.clear();
  gBoxAnswer = 6;  // Yes
  const int rows = scene.TrackerCount();
  SendMessage(dialog, WM_COMMAND, IDC_TRK_CLONEOFF, 0);
  // The answer and the hook are restored before the assertions, since a failing ASSERT leaves the
  // test at once and would skip the cleanup.
  gBoxAnswer = 1;
  SetDialogAnswerHook(saved);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "About to clone the selected trackers,  clear the offset channels in the new trackers?");
  EXPECT_STREQ(LastStep().Text(), "Clone trackers");
  ASSERT_EQ(scene.TrackerCount(), rows + 2);
  EXPECT_EQ(scene.GetInt(A_TRACKER, a, TrkF::IsDone), 1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, b, TrkF::IsDone), 1);
  // Two selected rows, neither of them a source, means the selection has moved from the locked
  // originals to the unlocked clones.
  ASSERT_EQ(scene.SelectedCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const int c = scene.GetSelected(i);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(scene.GetInt(A_TRACKER, c, TrkF::IsDone), 0);
    EXPECT_FALSE(scene.HasOffsetTrack(c)) << "the offset folded into keys";
  }
}

}  // namespace
