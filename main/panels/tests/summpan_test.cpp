// The summary panel over a new scene: the auto-place question AUTO asks
// once, the stereo solving modes of a pair, the tripod box against the
// solver mode, the Hold button on the camera's soft-lock word, and the
// read-outs of the refresh.
#include "panels/summpan.h"

#include "panels/tests/lensfixture.h"
#include "prefs/prefids.h"

namespace {

// Exercises the summary panel's commands and, for a stereo pair, SetStereoSolvingModes without the
// panel. Each test starts with the auto-place preference at -1, meaning not answered yet, and with
// the fixture's camera and shot active. Commands go through the panel procedure, and their effect
// is read from the scene, the preferences and the undo label. Scene changes made under Quiet are
// followed by Refresh where the test reads the controls.
constexpr int kAutoPlacePref = 81;
constexpr int kHoldBit = 256;

// Leaves opening the panel to the tests, so that one can prepare its shot first or do without the
// panel altogether.
class SummaryPanelTest : public LensFixture {
 protected:
  void SetUp() override {
    LensFixture::SetUp();
    qi.mainWindow = parent;
    qi.activeObject = cam;
    qi.activeShot = 0;
    SetPref(-1);
  }
  void Open() { OpenWith(kSummaryPanelTemplate, SummaryPanelProc); }
  static void SetPref(int value) {
    // The store unit stays alive until the function ends, so the preference is set inside it.
    WFPStoreUnit unit("test preference");
    TheWFPrefs->SetInt(value, kAutoPlacePref);
  }
  // Message boxes are counted and answered with `button`.
  void Answer(int button) {
    boxes = 0;
    // `button` is copied because the driver is called after Answer has returned. A new call
    // replaces both the driver and the count.
    ModalDriver() = [this, button](HWND, int) {
      ++boxes;
      EXPECT_TRUE(PressMessageBoxButton(button));
    };
  }
  int Mode(int row) { return qi.GetInt(A_OBJ, row, ObjF::SolverMode); }
};

// The shot has no images yet, so each run ends after the question: what
// remains is the answer, kept in the preference and the scene.
TEST_F(SummaryPanelTest, AutoAsksAboutAutoPlaceOnceAndKeepsTheAnswer) {
  Open();
  Answer(IDCANCEL);
  Command(kSumAuto);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(PrefInt(kAutoPlacePref), -1) << "cancelled: nothing stored";
  EXPECT_EQ(Undoable(), 0);
  Answer(IDYES);
  Command(kSumAuto);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(PrefInt(kAutoPlacePref), 1);
  EXPECT_EQ(qi.GetInt(A_SCENE, ScnF::AutoPlace), 1);
  EXPECT_EQ(LastUndo(), "Update autoplace setting");
  EXPECT_EQ(Checked(kSumAutoPlace), BST_CHECKED);
  // The count is not reset after the Yes, so it stays at 1 only if neither of these commands opens
  // another box.
  Command(kSumAuto);
  Command(kSumRunAutoTracker);
  EXPECT_EQ(boxes, 1) << "asked once only";
}

TEST_F(SummaryPanelTest, RunAutoTrackerNeverAsks) {
  Open();
  // A box is not expected, but the driver would count and answer one if it came.
  Answer(IDYES);
  Command(kSumRunAutoTracker);
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(PrefInt(kAutoPlacePref), -1);
}

TEST_F(SummaryPanelTest, TheDominantCameraGetsTheChoicesFirstMode) {
  ObjRef right;
  Quiet([&] { right = qi.NewCamera(); });
  const int leftShot = qi.GetInt(A_OBJ, cam.row, ObjF::Shot), rightShot = qi.GetInt(A_OBJ, right.row, ObjF::Shot);
  // A stereo pair lies in neighbouring shots, left before right, so the cases below make sense
  // only if this holds.
  ASSERT_EQ(rightShot, leftShot + 1);
  struct Case {
    // Odd dominance values put the right camera first and even ones the left. With 1 and
    // tripod/indirect, the right camera gets 2 and the left gets 6; with 0 the two swap.
    int dominance, choice;
    int leftMode, rightMode;
  } cases[] = {
      {1, kStereoTripodIndirect, 6, 2},  // "Right"
      {0, kStereoTripodIndirect, 2, 6},  // "Left"
      {3, kStereoAutoIndirect, 6, 0},    // "Center-Right"
      {2, kStereoStereo, 8, 8},          // "Center-Left"
  };
  for (const Case& c : cases) {
    Quiet([&] {
      qi.SetInt(1, A_SHOT, leftShot, ShotF::StereoType);
      qi.SetInt(2, A_SHOT, rightShot, ShotF::StereoType);
      qi.SetInt(c.dominance, A_SHOT, leftShot, ShotF::Dominance);
      // Cleared for each case, so the 1 found afterwards comes from this call and not from the
      // case before.
      for (int row : {cam.row, right.row}) qi.SetInt(0, A_OBJ, row, ObjF::NoFarConvert);
      // The right shot is passed although the dominance is stored on the left one, so the call has
      // to find the pair from its second half.
      SetStereoSolvingModes(&qi, rightShot, c.choice);
    });
    EXPECT_EQ(Mode(cam.row), c.leftMode) << c.dominance;
    EXPECT_EQ(Mode(right.row), c.rightMode) << c.dominance;
    EXPECT_EQ(qi.GetInt(A_OBJ, cam.row, ObjF::NoFarConvert), 1);
    EXPECT_EQ(qi.GetInt(A_OBJ, right.row, ObjF::NoFarConvert), 1);
  }
}

TEST_F(SummaryPanelTest, OnTripodGoesToTheTripodFormOfTheModeAndBack) {
  struct Case {
    int from, tripod, back;
  } cases[] = {{1, 3, 1}, {0, 2, 0}};
  Open();
  for (const Case& c : cases) {
    Quiet([&] { qi.SetInt(c.from, A_OBJ, cam.row, ObjF::SolverMode); });
    Refresh();
    EXPECT_EQ(Checked(kSumTripod), BST_UNCHECKED);
    // BM_SETCHECK sets the mark without notifying the panel, so the command has to follow. The
    // handler then sees the box in its new state.
    SendMessage(Item(kSumTripod), BM_SETCHECK, BST_CHECKED, 0);
    Command(kSumTripod);
    EXPECT_EQ(Mode(cam.row), c.tripod);
    EXPECT_EQ(LastUndo(), "Set solving mode");
    SendMessage(Item(kSumTripod), BM_SETCHECK, BST_UNCHECKED, 0);
    Command(kSumTripod);
    EXPECT_EQ(Mode(cam.row), c.back);
  }
}

TEST_F(SummaryPanelTest, HoldClicksSetTheBitAndARightClickLetsTheFrameInherit) {
  SixtyFrameShot();
  Open();
  qi.currentFrame = 10;
  Command(kSumHold, 0);
  // GetInt reads the value in force at the frame, while the key bits tell whether this frame sets
  // it explicitly. After the right click only the key bits are checked, since the value may then
  // come from an earlier frame.
  EXPECT_TRUE(qi.GetInt(A_OBJ, cam.row, ObjF::SoftLocks, 10) & kHoldBit);
  EXPECT_TRUE(qi.GetObjSoftLockKeyBits(cam, 10) & kHoldBit);
  EXPECT_EQ(LastUndo(), "Camera holding at position");
  Command(kSumHold, 1);
  EXPECT_FALSE(qi.GetObjSoftLockKeyBits(cam, 10) & kHoldBit) << "no longer an explicit key";
}

TEST_F(SummaryPanelTest, TheErrorTextSaysNotSolvedExactlyWithoutAnError) {
  Open();
  for (auto [error, text] : {std::pair{0.0, "Not solved"}, std::pair{0.25, "Error: 0.25 hpix"}}) {
    Quiet([&] { qi.SetDouble(error, A_OBJ, cam.row, ObjF::RmsErr); });
    Refresh();
    EXPECT_EQ(Caption(kSumError), text);
  }
}

}  // namespace
