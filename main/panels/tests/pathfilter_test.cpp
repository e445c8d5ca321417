// The Path Filtering Control window over a real scene: the axis boxes and
// the scene's axis mode, the reset and its single undo step, the filter run
// into the seed field of view over the playback range, the animated spinner
// keys, and the radio choices that live only as long as the window.
#include "panels/pathfilter.h"

#include <gdk/gdkkeysyms.h>

#include <cmath>
#include <string>

#include "panels/solvepan.h"
#include "panels/tests/lensfixture.h"
#include "platform/tests/xinput.h"
#include "scene/objaxs.h"
#include "ui/panels/butt.h"
#include "ui/vucache.h"

namespace {

// Each test builds its scene values first, then takes an undo count, then acts through the window.
// That order matters, because the checks compare counts and a setup write made after the count was
// taken would be counted as the window's own step.
class PathFilterWindowTest : public LensFixture {
protected:
  void SetUp() override {
    LensFixture::SetUp();
    // Set before any test opens a window: TogglePathFilterWindow is handed only the scene, with no
    // parent handle of its own.
    qi.mainWindow = parent;
    SixtyFrameShot();
    // A frequency in hertz needs a frame rate to mean anything in frames. At 24 frames a second, a
    // value that alternates every frame is a 12 Hz wave, well above the filter's 5 Hz default.
    Quiet([&] { qi.SetDouble(24, A_SHOT, 0, ShotF::Rate); });
  }
  void Open() { OpenWith(kPathFilterTemplate, PathFilterProc); }
  int Mode() { return qi.GetInt(A_OBJ, cam.row, ObjF::FilterMode); }
  void SetMode(int m) {
    Quiet([&] { qi.SetInt(m, A_OBJ, cam.row, ObjF::FilterMode); });
  }
  void SetAxisMode(int m) {
    Quiet([&] { qi.SetInt(m, A_SCENE, ScnF::AxisMode); });
  }
};

// The Y and Z boxes trade bits 2 and 4 when the axis mode is 1 or 2, while the other boxes keep
// one fixed bit. For {1, IDC_FILTER_Y, 4} the mode goes from 0x100 to 0x104 and back to 0x100.
TEST_F(PathFilterWindowTest, EachBoxTogglesItsBitAndYAndZFollowTheAxisMode) {
  struct Case {
    int axisMode, control, bit;
  };
  const Case cases[] = {
      {0, IDC_FILTER_X, 1},    {0, IDC_FILTER_Y, 2},     {0, IDC_FILTER_Z, 4},    {1, IDC_FILTER_Y, 4},
      {1, IDC_FILTER_Z, 2},    {2, IDC_FILTER_Y, 4},     {2, IDC_FILTER_Z, 2},    {0, IDC_FILTER_TILT, 8},
      {0, IDC_FILTER_PAN, 16}, {0, IDC_FILTER_ROLL, 32}, {0, IDC_FILTER_FOV, 64}, {1, IDC_FILTER_DISTANCE, 128},
  };
  Open();
  for (const Case& c : cases) {
    SetAxisMode(c.axisMode);
    SetMode(0x100);  // an unrelated bit stays
    // Counted after both Quiet writes, so the difference below is the click alone.
    const int steps = Undoable();
    Command(c.control);
    EXPECT_EQ(Mode(), 0x100 | c.bit) << c.control << " in axis mode " << c.axisMode;
    EXPECT_EQ(LastUndo(), "Change filter enable");
    EXPECT_EQ(Undoable(), steps + 1);
    Refresh();
    EXPECT_EQ(Checked(c.control), BST_CHECKED) << c.control;
    // No other box shows the bit (the y/z pair swaps with the axis mode).
    for (int other : {IDC_FILTER_X, IDC_FILTER_Y, IDC_FILTER_Z, IDC_FILTER_FOV}) {
      // For boxes outside this list, such as tilt or distance, nothing is skipped and all four
      // must be off.
      if (other == c.control) continue;
      EXPECT_EQ(Checked(other), BST_UNCHECKED) << c.control << " / " << other;
    }
    Command(c.control);
    EXPECT_EQ(Mode(), 0x100) << "a second click clears it";
  }
}

TEST_F(PathFilterWindowTest, TheSolverPanelButtonOpensClosesAndLightsWhileAnAxisIsOn) {
  OpenWith(kSolverPanelTemplate, SolverPanelProc);
  HWND solver = panel;
  SendMessage(solver, WM_COMMAND, IDC_SOLVE_FILTER, reinterpret_cast<LPARAM>(GetDlgItem(solver, IDC_SOLVE_FILTER)));
  ASSERT_NE(qi.pathFilterWindow, nullptr);
  SetAxisMode(1);
  // Sent to the window by its handle, because panel still names the solver panel in this test.
  SendMessage(qi.pathFilterWindow, WM_COMMAND, IDC_FILTER_Y, 0);
  EXPECT_EQ(Mode(), 4) << "Y up: the \"Y\" box is internal z";
  // The button's light is read only after this refresh; bit 4 alone must be enough to turn it on.
  SendMessage(solver, WMU_PANELREFRESH, 0, 0);
  EXPECT_EQ(ButtOf(GetDlgItem(solver, IDC_SOLVE_FILTER))->checked, 1);
  // The same command that opened the window closes it, and the scene's handle must go back to null
  // so that the next press opens a new one.
  SendMessage(solver, WM_COMMAND, IDC_SOLVE_FILTER, reinterpret_cast<LPARAM>(GetDlgItem(solver, IDC_SOLVE_FILTER)));
  EXPECT_EQ(qi.pathFilterWindow, nullptr);
}

TEST_F(PathFilterWindowTest, ResetLeavesFiveHertzAndFullStrengthAtFrameZeroInOneUndoStep) {
  Quiet([&] {
    qi.SetObjFilterFrequencyKey(cam, 10, 2.0);
    qi.SetObjFilterStrengthKey(cam, 20, 0.25);
    // 0x41 is the field of view bit 0x40 plus the x bit 1, so the reset has something to clear in
    // the mode as well as in both key tracks.
    qi.SetInt(0x41, A_OBJ, cam.row, ObjF::FilterMode);
  });
  Open();
  const int steps = Undoable();
  Command(IDC_FILTER_RESET);
  EXPECT_EQ(Undoable(), steps + 1);
  EXPECT_EQ(LastUndo(), "Reset filtering");
  EXPECT_EQ(Mode(), 0);
  // Frames 10 and 20 held the old keys and 59 is the last frame, so a leftover key would show as a
  // value that differs along the shot.
  for (int f : {0, 10, 20, 59}) {
    EXPECT_EQ(qi.GetObjFilterFrequency(cam, f), 5.0) << f;
    EXPECT_EQ(qi.GetObjFilterStrength(cam, f), 1.0) << f;
  }
  EXPECT_TRUE(qi.ObjFilterKeyedAt(cam, ObjF::FilterFrequency, 0));
  EXPECT_FALSE(qi.ObjFilterKeyedAt(cam, ObjF::FilterFrequency, 10));
  EXPECT_TRUE(qi.ObjFilterKeyedAt(cam, ObjF::FilterStrength, 0));
  EXPECT_FALSE(qi.ObjFilterKeyedAt(cam, ObjF::FilterStrength, 20));
  Refresh();
  EXPECT_EQ(Spin(IDC_FILTER_FREQUENCY)->value, 5.0);
  EXPECT_EQ(Spin(IDC_FILTER_FREQUENCY)->keyIndicator, 1) << "the current frame 0 holds the key";
  // A single undo has to bring back the mode and both tracks together; a reset split over several
  // steps would fail one of the three checks below.
  qi.Undo(0);
  EXPECT_EQ(Mode(), 0x41);
  EXPECT_EQ(qi.GetObjFilterFrequency(cam, 10), 2.0);
  EXPECT_EQ(qi.GetObjFilterStrength(cam, 20), 0.25);
}

TEST_F(PathFilterWindowTest, ApplyWithOnlyFovSmoothsTheSeedFovInsideThePlaybackRange) {
  Quiet([&] {
    for (int f = 0; f <= 59; ++f) {
      // The seed alternates between 0.8 on even frames and 0.9 on odd ones, so smoothing pulls it
      // towards the mean of 0.85.
      qi.SetObjSeedFOV(cam, f, 2, 0.8 + 0.1 * (f % 2));
      // The solved value is flat and far from the seed's range: a seed filled from the solved
      // track would come out near 0.5 and miss the bounds below.
      qi.SetObjSolvedFOV(cam, f, 2, 0.5);
    }
  });
  SetMode(0x40);
  qi.playStart = 20;
  qi.playStop = 40;
  Open();
  // Chosen after Open, since a new window starts at solve path and whole shot.
  CheckRadioButton(panel, IDC_FILTER_TOSOLVE, IDC_FILTER_TOSEED, IDC_FILTER_TOSEED);
  CheckRadioButton(panel, IDC_FILTER_WHOLE, IDC_FILTER_PLAYBACK, IDC_FILTER_PLAYBACK);
  Command(IDC_FILTER_APPLY);
  EXPECT_EQ(LastUndo(), "Run filter");
  double seed = 0, solved = 0;
  struct Case {
    int frame;
    bool smoothed;
  };
  // Frame 19 lies just before the range of 20 to 40. Frames 30 and 31 sit deep inside it and cover
  // both parities.
  for (const Case& c : {Case{5, false}, Case{19, false}, Case{30, true}, Case{31, true}, Case{45, false}}) {
    qi.GetObjSeedFOV(cam, c.frame, &seed);
    qi.GetObjSolvedFOV(cam, c.frame, &solved);
    EXPECT_EQ(solved, 0.5) << c.frame;
    if (c.smoothed) {
      // The two bounds work as a pair: unfiltered, frame 30 would hold 0.8 and fail this one, and
      // frame 31 would hold 0.9 and fail the next.
      EXPECT_GT(seed, 0.81) << c.frame;
      EXPECT_LT(seed, 0.89) << c.frame;
    } else {
      EXPECT_NEAR(seed, 0.8 + 0.1 * (c.frame % 2), 1e-12) << c.frame;
    }
  }
}

TEST_F(PathFilterWindowTest, SpinnersKeyTheCurrentFrameAndARightClickDeletesTheKey) {
  // A frame other than 0, so that deleting its key falls back to the value held at frame 0 instead
  // of removing that one.
  qi.currentFrame = 7;
  Open();
  struct Case {
    int id;
    double value;
    const char *label, *deleted;
    int field;
  };
  const Case cases[] = {
      {IDC_FILTER_FREQUENCY, 12, "Filter Frequency", "Deleted Filter Frequency Key", ObjF::FilterFrequency},
      {IDC_FILTER_STRENGTH, 0.5, "Filter Strength", "Deleted Filter Strength Key", ObjF::FilterStrength},
  };
  for (const Case& c : cases) {
    Type(c.id, c.value);
    EXPECT_EQ(LastUndo(), c.label);
    EXPECT_TRUE(qi.ObjFilterKeyedAt(cam, c.field, 7)) << c.label;
    Refresh();
    EXPECT_EQ(Spin(c.id)->value, c.value);
    EXPECT_EQ(Spin(c.id)->keyIndicator, 1) << c.label;
    Notify(c.id, NAN, SPN_KEYCLICK);
    EXPECT_EQ(LastUndo(), c.deleted);
    EXPECT_FALSE(qi.ObjFilterKeyedAt(cam, c.field, 7)) << c.label;
    Refresh();
    EXPECT_EQ(Spin(c.id)->keyIndicator, 0) << c.label;
  }
  EXPECT_EQ(qi.GetObjFilterFrequency(cam, 7), 5.0) << "back to the frame-0 key";
}

// Escape in a spinner's field, the text it showed put back, leaves the scene
// as it was: no undo step, the value not rounded to the digits shown.
TEST_F(PathFilterWindowTest, EscapeInAFrequencyFieldChangesNothing) {
  Open();
  for (int id : {IDC_FILTER_FREQUENCY, IDC_FILTER_STRENGTH}) {
    SCOPED_TRACE(id);
    Type(id, 0.123456);
    Refresh();
    const double before = Spin(id)->value;
    // Taken after Type, which records a step of its own.
    const int steps = Undoable();
    SetFocus(Item(id));
    SendMessage(Item(id), WM_KEYDOWN, '7', 0);
    // The edit field exists only while typing, as a child window of the spinner, so its handle is
    // fetched after the digit is sent.
    HWND field = GetWindow(Item(id), GW_CHILD);
    ASSERT_NE(field, nullptr) << "a digit opens the field";
    SendMessage(field, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(IsWindow(field));
    EXPECT_EQ(Undoable(), steps);
    EXPECT_EQ(Spin(id)->value, before);
  }
}

// Escape on the window itself, whatever control holds the keyboard, closes
// it as its close box does: the control numbered as a dialog's cancel is
// "Reset Filter" here, which Escape must not press.
TEST_F(PathFilterWindowTest, EscapeLeavesTheSceneAsItWasWhateverHasTheFocus) {
  for (int id : {IDC_FILTER_X, IDC_FILTER_TOSOLVE, IDC_FILTER_FREQUENCY, IDC_FILTER_RESET, IDC_FILTER_APPLY}) {
    SCOPED_TRACE(id);
    // Toggling opens the window only if none is open, so each pass must end with the scene's
    // handle null.
    TogglePathFilterWindow(&qi);
    panel = qi.pathFilterWindow;
    ASSERT_NE(panel, nullptr);
    // A value other than the 5.0 that a reset leaves, so a reset triggered by Escape would show in
    // the frequency check.
    Type(IDC_FILTER_FREQUENCY, 3.25);
    // This click toggles, so the x bit changes from pass to pass; the expected mode is therefore
    // read after it.
    Command(IDC_FILTER_X);
    qi.unsavedChanges = 0;
    const int steps = Undoable(), mode = Mode();
    SetFocus(Item(id));
    ASSERT_TRUE(FakeKey(panel, GDK_KEY_Escape)) << "no XTest";
    // The key arrives as a real event through the message loop, so the test waits up to five
    // seconds for the close instead of checking at once.
    EXPECT_TRUE(RunUntil([&] { return qi.pathFilterWindow == nullptr; }, 5000)) << "Escape closes the window";
    EXPECT_EQ(Undoable(), steps);
    EXPECT_EQ(qi.unsavedChanges, 0);
    EXPECT_EQ(Mode(), mode);
    EXPECT_EQ(qi.GetObjFilterFrequency(cam, qi.currentFrame), 3.25);
    // If Escape failed to close the window, it is destroyed here so that the next pass does not
    // toggle it shut.
    if (qi.pathFilterWindow) DestroyWindow(qi.pathFilterWindow);
    panel = nullptr;
  }
}

TEST_F(PathFilterWindowTest, ReopeningStartsAtSolvePathAndWholeShot) {
  TogglePathFilterWindow(&qi);
  ASSERT_NE(qi.pathFilterWindow, nullptr);
  // Both groups are moved off their defaults; otherwise the checks after reopening would pass even
  // if the choices were kept.
  CheckRadioButton(qi.pathFilterWindow, IDC_FILTER_TOSOLVE, IDC_FILTER_TOSEED, IDC_FILTER_TOSEED);
  CheckRadioButton(qi.pathFilterWindow, IDC_FILTER_WHOLE, IDC_FILTER_PLAYBACK, IDC_FILTER_PLAYBACK);
  TogglePathFilterWindow(&qi);
  EXPECT_EQ(qi.pathFilterWindow, nullptr);
  TogglePathFilterWindow(&qi);
  ASSERT_NE(qi.pathFilterWindow, nullptr);
  EXPECT_EQ(IsDlgButtonChecked(qi.pathFilterWindow, IDC_FILTER_TOSOLVE), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(qi.pathFilterWindow, IDC_FILTER_TOSEED), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(qi.pathFilterWindow, IDC_FILTER_WHOLE), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(qi.pathFilterWindow, IDC_FILTER_PLAYBACK), BST_UNCHECKED);
  DestroyWindow(qi.pathFilterWindow);
}

TEST_F(PathFilterWindowTest, ASavedPlacementMovesTheReopenedWindowKeepingItsSize) {
  // The helper gets the address of the handle, not its value, because the handle changes when the
  // window is closed and reopened.
  ExpectReopensWherePlaced(TogglePathFilterWindow, &qi.pathFilterWindow);
  if (qi.pathFilterWindow) DestroyWindow(qi.pathFilterWindow);
}

}  // namespace
