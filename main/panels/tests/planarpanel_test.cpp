// The planar panel: the frame box's number, the drop-downs over the
// selection, which 3-D controls 2-D trackers disable, the motion-type
// questions, deleting enable and search keys by modifiers, restacking.
#include "panels/planarpanel.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "panels/planaroverlay.h"
#include "panels/spinner.h"
#include "panels/swatch.h"
#include "ui/panels/iconsheet.h"
#include "core/base/globals.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/keys.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/grouptext.h"
#include "ui/panels/redit.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/viewrefresh.h"

namespace {

// Texts of the dialogs answered since the last clear, oldest first. Tests check the count before
// reading an entry, so a dialog that never came up fails cleanly.
std::vector<std::string> gBoxes;
int gAnswer = IDOK;
// Takes the user's place for each dialog: it records the text and returns gAnswer, so a test
// chooses OK or Cancel before the action that asks. A null text is stored as an empty string,
// because a std::string can't be built from null.
int Answer(int, const char*, const char* text) {
  gBoxes.push_back(text ? text : "");
  return gAnswer;
}

LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// Fixture with a scene, a camera and a live panel window on a top-level parent. Tests change the
// scene directly, drive the panel through its messages or handler functions, then read back
// controls, scene values and the undo count.
class PlanarPanelTest : public WindowTest {
 protected:
  PlanarPanelTest() : qi(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    // The preference store outlives a single test, so it is created only when none exists yet.
    if (!TheWFPrefs) WFPStore::Create();
    cam = NewScene(&qi);
    qi.activeObject = cam;
    // The control classes come before CreateDialogParam, which returns null when a template uses a
    // window class that isn't registered.
    RegisterButt();
    RegisterBoxer();
    RegisterChekr();
    RegisterGroupAndTextControls();
    RegisterSpinner();
    RegisterSwatch();
    RegisterREdit();
    // SetUp runs for each test, but a window class stays registered for the life of the process
    // and a second RegisterClass under the same name fails. The static flag limits it to the first
    // run.
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc{};
      wc.lpfnWndProc = PlainProc;
      wc.lpszClassName = "TrackerView";
      RegisterClass(&wc);
      registered = true;
    }
    RegisterPlanarPanelTables();
    gBoxes.clear();
    gAnswer = IDOK;
    SetDialogAnswerHook(Answer);
    parent = Top(100, 100, 300, 800);
    panel = CreateDialogParam(AppInstance, kPlanarPanelTemplate, parent, PlanarPanelProc, reinterpret_cast<LPARAM>(&qi));
    ASSERT_NE(panel, nullptr);
  }
  void TearDown() override {
    // A test may have destroyed the panel itself, so both the pointer and the window are checked.
    // The hook and the modifier flags live outside the fixture and are reset here, or the next
    // test would inherit them.
    if (panel && IsWindow(panel)) DestroyWindow(panel);
    SetDialogAnswerHook(nullptr);
    SetEventModifierFlags(0);
    SetHardwareModifierFlags(0);
    WindowTest::TearDown();
  }
  // Runs f with mondoDepth raised, so setup changes don't count as steps of their own. An ASSERT
  // failing inside a lambda returns only from that lambda, so the depth is still lowered again.
  template <class F>
  void Quiet(F f) {
    qi.mondoDepth++;
    f();
    qi.mondoDepth--;
  }
  // A planar tracker with the motion type and its corners keyed at frame 0.
  int Planar(int motion, std::vector<double> q = {-0.5, -0.5, 0.5, -0.5, -0.5, 0.5, 0.5, 0.5}) {
    int t = -1;
    Quiet([&] {
      t = qi.CreateTracker(cam.row);
      qi.SetEnable(t, 0, true);
      qi.SetType(t, 4);
      qi.SetPlanarMotionType(t, motion);
      // Corner c takes the pair q[2c], q[2c+1], in the order TL, TR, BL, BR. With the default list
      // corner 2 gets q[4], q[5] = (-0.5, 0.5), the bottom left.
      for (int c = 0; c < 4; ++c) qi.SetPlanarCornerKey(c, t, 0, Point{q[2 * c], q[2 * c + 1]});
    });
    return t;
  }
  // Replaces the whole selection; an empty list leaves nothing selected. The refresh is sent, not
  // posted, so the controls already show the new selection when this returns.
  void Select(std::vector<int> ts) {
    Quiet([&] {
      qi.DeselectAll();
      for (int t : ts) qi.SetSelected(t, 1);
    });
    SendMessage(panel, WMU_PANELREFRESH, 0, 0);
  }
  HWND Item(int id) { return GetDlgItem(panel, id); }
  // Returns -1 (CB_ERR) when the drop-down shows no row, which is how a mixed selection appears.
  int Cursel(int id) { return static_cast<int>(SendMessage(Item(id), CB_GETCURSEL, 0, 0)); }
  // Number of undo steps. Tests compare it with a count taken just before the action, so earlier
  // steps don't matter.
  int Steps() { return qi.undoable.Count(); }

  QilI qi;
  ObjRef cam;
  HWND parent = nullptr, panel = nullptr;
};

TEST_F(PlanarPanelTest, TheFrameBoxTakesOnlyAWholeFrameNumber) {
  Quiet([&] {
    qi.SetInt(50, A_SHOT, 0, ShotF::FrameCount);
    qi.SetInt(0, A_SHOT, 0, ShotF::Start);
    qi.SetInt(49, A_SHOT, 0, ShotF::Stop);
  });
  qi.currentFrame = 7;
  // The box shows frame numbers shifted by this offset, so typing 12 + offset must land on
  // internal frame 12.
  const int offset = qi.GetShotFrameUIOffset(0);
  // What is no whole frame number keeps the frame.
  for (const char* wrong : {"abc", "  42x", "1,5", "1 5", "", "99999999999999999999"}) {
    SetWindowText(Item(1067), wrong);
    SendMessage(panel, 1471, 1067, 0);
    EXPECT_EQ(qi.currentFrame, 7) << wrong;
  }
  SetWindowText(Item(1067), std::to_string(12 + offset).c_str());
  SendMessage(panel, 1471, 1067, 0);
  EXPECT_EQ(qi.currentFrame, 12);
  // A readable number past the end goes to the last frame, 49, whereas the twenty-digit entry
  // above, too large for a 64-bit integer, leaves the frame alone.
  SetWindowText(Item(1067), "99999");
  SendMessage(panel, 1471, 1067, 0);
  EXPECT_EQ(qi.currentFrame, 49) << "clamped to the shot";
}

TEST_F(PlanarPanelTest, TheMotionDropDownShowsTheCommonType) {
  const int a = Planar(6), b = Planar(6), c = Planar(1), d = Planar(3);  // 3 is in no row
  struct Case {
    std::vector<int> sel;
    int row;
  };
  // The row is not the motion type: type 6 sits in row 3 and type 1 in row 5. Types 6 and 1
  // together have no common value, and type 3 has no row, so both give -1.
  const Case cases[] = {{{a, b}, 3}, {{a, c}, -1}, {{c}, 5}, {{d}, -1}};
  for (const Case& k : cases) {
    Select(k.sel);
    EXPECT_EQ(Cursel(kPlanarMotionBox), k.row) << k.sel.size();
    EXPECT_TRUE(IsWindowEnabled(Item(kPlanarMotionBox)));
  }
}

TEST_F(PlanarPanelTest, OnlyTwoDTrackersDisableTheThreeDValues) {
  const int flat = Planar(0), deep = Planar(1);
  Select({flat});
  for (int id : {2163, 2161, 2162, 2167}) EXPECT_FALSE(IsWindowEnabled(Item(id))) << id;
  // One 3-D tracker in the selection is enough to enable these controls, even though the other is
  // 2-D.
  Select({flat, deep});
  for (int id : {2163, 2161, 2162}) EXPECT_TRUE(IsWindowEnabled(Item(id))) << id;
}

// A self-crossing quad has no pose: switching it to 3-D names it; Cancel
// leaves nothing, OK keeps the change.
TEST_F(PlanarPanelTest, InfeasibleTrackersAreNamedAndCancelLeavesNothing) {
  // Compared with the default square, the two right corners are swapped. The top edge runs from
  // (-0.5, -0.5) to (0.5, 0.5) and the bottom edge from (-0.5, 0.5) to (0.5, -0.5), so they cross
  // at (0, 0).
  const int t = Planar(0, {-0.5, -0.5, 0.5, 0.5, -0.5, 0.5, 0.5, -0.5});
  Quiet([&] { qi.SetString("Poster", A_TRACKER, t, TrkF::Name); });
  Select({t});
  // Cancel goes first because it must leave the tracker 2-D; the OK pass then starts from the same
  // state and makes the real change.
  for (int answer : {IDCANCEL, IDOK}) {
    gBoxes.clear();
    gAnswer = answer;
    const int steps = Steps();
    // CB_SETCURSEL sends no notification to the dialog, so the handler is called by hand with 1,
    // the value of CBN_SELCHANGE. Row 5 is motion type 1.
    SendMessage(Item(kPlanarMotionBox), CB_SETCURSEL, 5, 0);
    PlanarPanelCommand(&qi, panel, kPlanarMotionBox, 1);
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], "The following tracker(s) MUST have a corner manually moved to give them feasible 3-D "
                         "configuration: Poster. \rTracking of these trackers will be DISABLED until  this is done.");
    EXPECT_EQ(Steps(), steps + (answer == IDOK ? 1 : 0)) << answer;
    EXPECT_EQ(qi.GetInt(A_TRACKER, t, TrkF::PlanarMotion), answer == IDOK ? 1 : 0) << answer;
  }
}

TEST_F(PlanarPanelTest, KnownFovAsksToAdjustAndCancelLeavesNothing) {
  const int t = Planar(1);
  Select({t});
  gAnswer = IDCANCEL;
  const int steps = Steps();
  SendMessage(Item(kPlanarMotionBox), CB_SETCURSEL, 6, 0);  // "3D Known FOV"
  PlanarPanelCommand(&qi, panel, kPlanarMotionBox, 1);
  ASSERT_EQ(gBoxes.size(), 1u);
  // rfind with position 0 matches only at the start, so this checks the fixed wording and leaves
  // the tracker names after it open.
  EXPECT_EQ(gBoxes[0].rfind("Automatically adjust the keyed corners of the following known-FOV or known-aspect "
                            "trackers accordingly: ", 0), 0u);
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(qi.GetInt(A_TRACKER, t, TrkF::PlanarMotion), 1);
}

// The panel's Play shows its state on the play bar's Play before acting.
// The icon buttons show the icon sheet's cells: the state buttons the cell
// of their state, never a "?" for want of a picture.
TEST_F(PlanarPanelTest, TheIconButtonsShowTheSheetsCells) {
  const ButtImageSet sheet = PanelIconSheet();
  // cell is the picture a button falls back on; states lists its choices in order. An empty list
  // means the button must have no choices at all.
  const struct {
    int id, cell;
    std::vector<int> states;
  } kCases[] = {{1052, kIconCreate, {}},
                {1062, kIconDelete, {}},
                {1049, kIconOff, {kIconOff, kIconOn}},
                {1050, kIconForwards, {kIconForwards, kIconBackwards}},
                {1054, kIconUnlocked, {kIconUnlocked, kIconLocked}},
                {2148, kIconRgb, {kIconRgb, kIconRed, kIconGreen, kIconBlue, kIconLuma, kIconAlpha}},
                {2155, kIconOneChannel, {kIconOneChannel, kIconAllChannels}},
                {2158, kIconMaskOff, {kIconMaskOff, kIconMaskOn, kIconMaskRgb}},
                {2169, kIconMore, {}}};
  for (const auto& c : kCases) {
    Butt* b = ButtOf(GetDlgItem(panel, c.id));
    ASSERT_NE(nullptr, b) << c.id;
    EXPECT_EQ(sheet.normal, b->normalImage) << c.id;
    EXPECT_EQ(c.cell, b->defaultCell) << c.id;
    // Asserted rather than expected, so the loop below never reads past the button's choices.
    ASSERT_EQ(static_cast<int>(c.states.size()), b->choiceCount) << c.id;
    for (size_t i = 0; i < c.states.size(); ++i) EXPECT_EQ(c.states[i], b->choices[i]) << c.id;
  }
}

TEST_F(PlanarPanelTest, PlayIsCopiedToThePlayBar) {
  HWND bar = Top(0, 0, 100, 30);
  qi.playBar = bar;
  Child(bar, 0, 0, 20, 20, WS_CHILD | WS_VISIBLE, "Butt", 1057);
  // Checked, unchecked and checked again shows that the state is copied in both directions, not
  // merely switched on.
  for (UINT state : {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}) {
    CheckDlgButton(panel, 1057, state);
    PlanarPanelCommand(&qi, panel, 1057, 0);
    EXPECT_EQ(IsDlgButtonChecked(bar, 1057), state);
  }
  qi.playBar = nullptr;
}

// The state tips come translated when a translation has the text; the
// English one stays for Shift and Ctrl.
TEST_F(PlanarPanelTest, StateTipsAreTranslated) {
  TheTranslations.Gather();
  TheTranslations.SortFull();
  for (int i = 0; i < TheTranslations.Count(); ++i)
    if (!std::strcmp(TheTranslations.Entry(i).english, "Track forwards through the shot"))
      TheTranslations.SetTranslation(i, "Suivre en avant");
  SendMessage(panel, WMU_PANELREFRESH, 0, 0);
  MyToolTipInfo* backwards = ToolTipInfoOf(Item(1050));
  MyToolTipInfo* done = ToolTipInfoOf(Item(1054));
  // Cleared before the first ASSERT, since a failed one would leave the test and hand this
  // translation to later tests. The tips are read afterwards and still have to hold their text.
  TheTranslations.Clear();
  ASSERT_TRUE(backwards && done);
  // A translated tip has the translation in text and the English in extraText. The untranslated
  // one below keeps its English in text and leaves extraText empty.
  EXPECT_EQ(std::string(backwards->text.Text()).rfind("Suivre en avant", 0), 0u) << backwards->text.Text();
  EXPECT_EQ(std::string(backwards->extraText.Text()).rfind("Track forwards through the shot", 0), 0u);
  EXPECT_EQ(std::string(done->text.Text()).rfind("Tracker(s) are", 0), 0u) << done->text.Text();
  EXPECT_STREQ(done->extraText.Text(), "");
}

int gDeletes = 0;
// Window procedure of a substitute main window. It counts WM_COMMAND messages with id 40035; only
// the low word is compared, so the notification code in the high word doesn't matter.
LRESULT DeleteSinkProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND && LOWORD(w) == 40035) ++gDeletes;
  return DefWindowProc(h, m, w, l);
}

// Delete sends the main menu's Delete for whatever is selected (a tracker,
// meshes, another single item); with nothing selected it toggles the
// delete-tracker mode, so two presses leave it off.
TEST_F(PlanarPanelTest, DeleteGoesToTheMainMenuForAnySelection) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DeleteSinkProc;
  wc.lpszClassName = "PlanarDeleteSink";
  RegisterClass(&wc);
  qi.mainWindow = CreateWindowEx(0, "PlanarDeleteSink", "", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, AppInstance,
                               nullptr);
  const int t = Planar(0);
  enum What { kNothing, kTracker, kMesh, kCamera };
  const struct {
    // The order matters, because deleteTrkMode carries over between cases: the first press sets it
    // to 1, the second returns it to 0, and the other three expect it to stay 0.
    What what;
    int deletes, mode;
  } cases[] = {{kNothing, 0, 1}, {kNothing, 0, 0}, {kTracker, 1, 0}, {kMesh, 1, 0}, {kCamera, 1, 0}};
  for (const auto& c : cases) {
    Quiet([&] {
      qi.DeselectAll();
      // Trackers, the single item and the mesh list are separate selections, so all three are
      // emptied before each case adds its own.
      SelectThing(&qi, nullptr);
      const int meshes = qi.GetSafeCount(A_SCENE, ScnF::MultiSelection);
      if (meshes > 0) qi.Delete(meshes, A_SCENE, ScnF::MultiSelection, 0);
      if (c.what == kTracker) qi.SetSelected(t, 1);
      if (c.what == kMesh) qi.SetInt(0, A_SCENE, ScnF::MultiSelection, 0);
      if (c.what == kCamera) {
        Thing* item = MakeCheckedThing(&qi, 6, cam.row);
        ASSERT_NE(item, nullptr);
        SelectThing(&qi, item);
        // The test owns this object and frees it once the selection is made; the Delete that
        // follows must still find something selected.
        delete item;
      }
    });
    gDeletes = 0;
    PlanarPanelCommand(&qi, panel, 1062, 0);
    EXPECT_EQ(gDeletes, c.deletes) << c.what;
    EXPECT_EQ(qi.ui.deleteTrkMode, c.mode) << c.what;
  }
  DestroyWindow(qi.mainWindow);
  qi.mainWindow = nullptr;
}

// Enable keys at frames 2, 5 and 8; a right click at frame 5.
TEST_F(PlanarPanelTest, EnableRightClickDeletesByModifier) {
  struct Case {
    uint32_t mods;
    std::vector<int> left;  // frames whose key remains
  };
  // No modifier removes the key at frame 5 alone, Shift removes 5 and 8, and Shift with Control
  // removes all three.
  const Case cases[] = {{0, {2, 8}}, {kModShift, {2}}, {kModShift | kModControl, {}}};
  for (const Case& c : cases) {
    const int t = Planar(0);
    Quiet([&] {
      BinKeys k;
      k.Attach(&qi, A_TRACKER, t, TrkF::Enable);
      // On at 2, off at 5 and on at 8, so each key changes the state.
      for (int f : {2, 5, 8}) k.SetState(f, f != 5, false);
    });
    Select({t});
    qi.currentFrame = 5;
    SetHardwareModifierFlags(c.mods);
    PlanarPanelCommand(&qi, panel, 1049, 1);
    SetHardwareModifierFlags(0);
    BinKeys k;
    k.Attach(&qi, A_TRACKER, t, TrkF::Enable);
    EXPECT_EQ(k.WordCount(), static_cast<int>(c.left.size())) << c.mods;
  }
}

// Search-size keys at frames 0 and 10, current frame 5: a right click on
// the Vertical spinner deletes by Shift (4: from the frame on) and Control
// with Shift (12: all).
TEST_F(PlanarPanelTest, SearchSpinnerRightClickDeletesByModifier) {
  struct Case {
    uint32_t mods;
    bool keepsFirst;
  };
  for (const Case& c : {Case{kModShift, true}, Case{kModShift | kModControl, false}}) {
    const int t = Planar(0);
    Quiet([&] {
      qi.SetSearchSize(t, 0, 0.1, 0.1);
      qi.SetSearchSize(t, 10, 0.2, 0.2);
    });
    Select({t});
    qi.currentFrame = 5;
    // The spinner's right click goes by the event modifier flags, while the Enable button's test
    // sets the hardware ones.
    SetEventModifierFlags(c.mods);
    PlanarPanelSpinner(&qi, panel, 1047, 16, nullptr);
    SetEventModifierFlags(0);
    // FindSearchKey gives a negative result when the frame has no key. Shift at frame 5 removes
    // the key at 10 and keeps the one at 0.
    EXPECT_EQ(qi.FindSearchKey(t, 0) >= 0, c.keepsFirst) << c.mods;
    EXPECT_LT(qi.FindSearchKey(t, 10), 0) << c.mods;
  }
}

TEST_F(PlanarPanelTest, RestackingTheTopMostTrackerLeavesNoStep) {
  const int low = Planar(0), high = Planar(0);
  Quiet([&] {
    int64_t l = 1, h = 2;
    qi.Set(DT_LONG, &l, sizeof l, A_TRACKER, low, TrkF::PlanarLayer);
    qi.Set(DT_LONG, &h, sizeof h, A_TRACKER, high, TrkF::PlanarLayer);
  });
  Select({high});
  const int steps = Steps();
  // The tracker is already on layer 2 of 2, so this changes nothing and must not leave an empty
  // undo step. The command after it moves the tracker down to layer 1 as one step.
  PlanarPanelCommand(&qi, panel, 2151, 0);
  EXPECT_EQ(Steps(), steps);
  PlanarPanelCommand(&qi, panel, 2152, 0);
  EXPECT_EQ(Steps(), steps + 1);
  int64_t now = 0;
  qi.Get(DT_LONG, &now, sizeof now, A_TRACKER, high, TrkF::PlanarLayer);
  EXPECT_EQ(now, 1);
}

TEST_F(PlanarPanelTest, OpeningInstallsTheOverlayAndClosingRemovesIt) {
  ASSERT_NE(qi.toolOverlay, nullptr);
  EXPECT_STREQ(qi.toolOverlay->Name(), "PlanarOverlay");
  EXPECT_EQ(qi.panelWindows[kPlanarPanelIndex], panel);
  DestroyWindow(panel);
  // Cleared so that TearDown doesn't use the destroyed window's handle.
  panel = nullptr;
  EXPECT_EQ(qi.toolOverlay, nullptr);
}

// With nothing selected the drop-downs show what a new tracker gets, and
// are enabled only while Create is pressed.
TEST_F(PlanarPanelTest, CreateWithNothingSelectedShowsTheNewTrackersValues) {
  Select({});
  EXPECT_FALSE(IsWindowEnabled(Item(kPlanarMotionBox)));
  // The pressed state is set on the button before the handler runs, since the handler is called
  // directly and no click sets it.
  ButtOf(Item(kPlanarCreateButton))->checked = 1;
  PlanarPanelCommand(&qi, panel, kPlanarCreateButton, 0);
  // Row 5 is motion type 1. The rows are already filled by the command itself; whether the boxes
  // are enabled is checked after a refresh.
  EXPECT_EQ(Cursel(kPlanarMotionBox), 5);
  EXPECT_EQ(Cursel(kPlanarDetailBox), 0);
  EXPECT_EQ(Cursel(kPlanarLightingBox), 0);
  SendMessage(panel, WMU_PANELREFRESH, 0, 0);
  for (int id : {kPlanarMotionBox, kPlanarDetailBox, kPlanarLightingBox}) EXPECT_TRUE(IsWindowEnabled(Item(id))) << id;
  ButtOf(Item(kPlanarCreateButton))->checked = 0;
  SendMessage(panel, WMU_PANELREFRESH, 0, 0);
  EXPECT_FALSE(IsWindowEnabled(Item(kPlanarMotionBox)));
}

TEST_F(PlanarPanelTest, TheChannelButtonShowsTheCommonChannelAndDoneDisablesIt) {
  const int a = Planar(0), b = Planar(0);
  Quiet([&] {
    qi.SetTrackChannel(a, 2);
    qi.SetTrackChannel(b, 2);
  });
  Select({a, b});
  EXPECT_EQ(ButtOf(Item(2148))->choice, 2);
  // Channels 2 and 3 have no common value, so the button shows -1 but stays enabled. Only the done
  // flag, set below on the first tracker, disables it.
  Quiet([&] { qi.SetTrackChannel(b, 3); });
  Select({a, b});
  EXPECT_EQ(ButtOf(Item(2148))->choice, -1);
  EXPECT_TRUE(IsWindowEnabled(Item(2148)));
  Quiet([&] { qi.SetInt(1, A_TRACKER, a, TrkF::IsDone); });
  Select({a});
  EXPECT_FALSE(IsWindowEnabled(Item(2148)));
  EXPECT_FALSE(IsWindowEnabled(Item(kPlanarMotionBox)));
}

// One-shot spinner changes (drag begin, value, end) store the value in the
// field's units as one step; a cancel leaves nothing.
TEST_F(PlanarPanelTest, SpinnerValuesGoToEverySelectedTrackerAsOneStep) {
  struct Case {
    int id;
    double value;
    bool width;
    int field;
    double stored;
    const char* label;
  };
  // Gain 2 is stored as 0.25, while Brightness is stored as given. Width and height share one
  // field: with box 2161 checked, 1.5 is a width and stored as -1.5; unchecked, it is a height and
  // stays positive.
  const Case cases[] = {
      {1048, 2, false, TrkF::Gain, 0.25, "Gain"},
      {1051, 0.3, false, TrkF::Brightness, 0.3, "Brightness"},
      {2163, 1.5, true, TrkF::Planar3DHeight, -1.5, "Set planar 3D width or height"},
      {2163, 1.5, false, TrkF::Planar3DHeight, 1.5, "Set planar 3D width or height"},
  };
  const int a = Planar(1), b = Planar(1);
  Select({a, b});
  for (const Case& c : cases) {
    CheckDlgButton(panel, 2161, c.width);
    Spinner spinner;
    spinner.value = c.value;
    const int steps = Steps();
    // 7 is 1 + 2 + 4, so begin, value and end arrive in a single call. Both trackers must change
    // within the one step this makes.
    PlanarPanelSpinner(&qi, panel, c.id, 7, &spinner);
    EXPECT_EQ(Steps(), steps + 1) << c.label;
    Str name;
    ASSERT_TRUE(qi.DescribeUndo(&name, 0));
    EXPECT_STREQ(name.Text(), c.label);
    for (int t : {a, b}) EXPECT_DOUBLE_EQ(qi.GetDouble(A_TRACKER, t, c.field), c.stored) << c.label;
  }
  Spinner spinner;
  spinner.value = 5;
  const int steps = Steps();
  PlanarPanelSpinner(&qi, panel, 1048, 1, &spinner);
  PlanarPanelSpinner(&qi, panel, 1048, 2, &spinner);
  // Begin and value come as separate calls here, then 8 cancels. Gain has to return to the 0.25
  // stored by the first case, with no trace of the 5 in the undo list.
  PlanarPanelSpinner(&qi, panel, 1048, 8, &spinner);
  EXPECT_EQ(Steps(), steps);
  EXPECT_DOUBLE_EQ(qi.GetDouble(A_TRACKER, a, TrkF::Gain), 0.25);
}

}  // namespace
