// The stereo geometry panel over a pair of cameras: a dominance change
// through the panel runs the dominance change (and its Cancel changes
// nothing), the shown values, modes and locks follow the scene, edits key
// the left shot at the key frame, and a shot outside a pair disables all.
#include "panels/stereopan.h"

#include "panels/swatch.h"
#include "ui/panels/butt.h"
#include "panels/tests/lensfixture.h"

namespace {

// Drives the stereo geometry panel by sending its controls the messages a user's work would cause,
// then compares the scene, the undo list and the controls. The fixture makes a valid stereo pair
// first and opens the panel over it, since the controls are live only for a pair. Scene changes
// made behind the panel's back need a Refresh before the controls are read, while changes made
// through the controls are checked straight away. Panel settings such as makeKeys and showMode
// live in one shared state object, which each test starts afresh.
constexpr int kDominanceBox = 1965, kDifferences = 1969, kKeyButton = 1399;
constexpr int kDistanceMode = 1927, kDistanceValue = 1929, kDirectionLock = 1934;
constexpr int kVergenceMode = 1945, kVergenceValue = 1947, kVergenceWeight = 1948, kVergenceActual = 1975;

// Holds a left shot with an automatic camera and a right shot with an indirect one, both 60 frames
// long from frame 0. The left camera is dominant at the start, so choosing 1 crosses to the other
// eye and raises the question.
class StereoPanelTest : public LensFixture {
 protected:
  void SetUp() override {
    LensFixture::SetUp();
    RegisterSwatch();
    qi.mainWindow = parent;
    // The state object outlives a test, so without this a key button or More left on by one test
    // would change the next.
    TheStereoPanelState() = StereoPanelState{};
    Quiet([&] {
      right = qi.NewCamera().row;
      for (int shot : {0, 1}) {
        qi.SetInt(0, A_SHOT, shot, ShotF::Start);
        qi.SetInt(59, A_SHOT, shot, ShotF::Stop);
        qi.SetInt(60, A_SHOT, shot, ShotF::FrameCount);
        // Shot 0 becomes type 1 and shot 1 becomes type 2, the left and right halves of the pair.
        qi.SetInt(shot + 1, A_SHOT, shot, ShotF::StereoType);
      }
      qi.SetInt(0, A_SHOT, 0, ShotF::Dominance);
      qi.SetInt(0, A_OBJ, cam.row, ObjF::SolverMode);  // Automatic
      qi.SetInt(6, A_OBJ, right, ObjF::SolverMode);    // Indirectly
    });
    // A failure here ends the setup before the panel opens, so a broken pair is reported as such
    // and not as disabled controls.
    ASSERT_TRUE(qi.IsShotStereo(0));
    OpenWith(kStereoPanelTemplate, StereoPanelProc);
  }
  // CB_SETCURSEL moves the selection without notifying the parent, so the change notice has to be
  // sent by hand.
  void Select(int id, int item) {
    SendMessage(Item(id), CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    Command(id, CBN_SELCHANGE);
  }
  int Shown(int id) { return static_cast<int>(SendMessage(Item(id), CB_GETCURSEL, 0, 0)); }
  // The driver must be in place before Select, because the message box opens and is answered
  // inside that call.
  void ChangeDominance(int dominance, int answer) {
    boxes = 0;
    ModalDriver() = [&, answer](HWND, int) {
      ++boxes;
      EXPECT_TRUE(PressMessageBoxButton(answer));
    };
    Select(kDominanceBox, dominance);
  }
  // Reads the window's own style bit. IsWindowVisible would also depend on whether the parents are
  // shown.
  static bool Shows(HWND w) { return (GetWindowLong(w, GWL_STYLE) & WS_VISIBLE) != 0; }
  int Dominance() { return qi.GetInt(A_SHOT, 0, ShotF::Dominance); }
  int right = -1;
};

TEST_F(StereoPanelTest, DominanceChangesThroughTheDominanceChangeAndCancelKeepsAll) {
  const int before = Undoable();
  ChangeDominance(1, IDYES);  // Left to Right: the links flip-flop
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(Dominance(), 1);
  EXPECT_EQ(qi.GetInt(A_OBJ, cam.row, ObjF::SolverMode), 6);
  EXPECT_EQ(qi.GetInt(A_OBJ, right, ObjF::SolverMode), 0);
  EXPECT_EQ(Undoable(), before + 1);
  EXPECT_EQ(LastUndo(), "Camera Dominance");

  // The dominance is now 1, so going to 0 crosses eyes again and asks once more.
  ChangeDominance(0, IDCANCEL);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(Dominance(), 1) << "cancelled";
  EXPECT_EQ(Undoable(), before + 1) << "no step for a cancelled change";
  EXPECT_EQ(Shown(kDominanceBox), 1) << "the box goes back to the scene's value";
}

TEST_F(StereoPanelTest, ShownValuesFollowTheScene) {
  Quiet([&] {
    qi.SetInt(1, A_SHOT, 0, ShotF::StereoModeFirst + 3);  // vergence Known
    qi.SetShotStereoParamKey(3, 0, 0, 2 * kDeg);
    qi.SetShotStereoWeightKey(3, 0, 0, 40);
  });
  UpdateAllViews(&qi, 0);
  Refresh();
  EXPECT_EQ(Shown(kVergenceMode), 1);
  EXPECT_EQ(Shown(kDistanceMode), 0);
  EXPECT_NEAR(Spin(kVergenceValue)->value, 2 * kDeg, 1e-12);
  EXPECT_EQ(Spin(kVergenceValue)->keyIndicator, 1);
  EXPECT_EQ(Spin(kVergenceWeight)->value, 40);
  EXPECT_TRUE(IsWindowEnabled(Item(kVergenceValue)));
  EXPECT_FALSE(IsWindowEnabled(Item(kDistanceValue))) << "As-Is has no lock-to value";
  // The id is 1946, between the vergence mode box at 1945 and its value at 1947.
  EXPECT_EQ(Checked(kDirectionLock + 12), BST_CHECKED) << "Known shows the vergence lock pressed";

  // Uncalibrated cameras measure nothing: the differences are minus the
  // commanded values, in degrees.
  Command(kDifferences);
  EXPECT_EQ(Caption(kVergenceActual), "-2.000");
  EXPECT_EQ(TheStereoPanelState().showMode, 1);
}

TEST_F(StereoPanelTest, EditsKeyTheLeftShotAtTheKeyFrame) {
  Select(kDistanceMode, 3);
  EXPECT_EQ(qi.GetInt(A_SHOT, 0, ShotF::StereoModeFirst), 3);
  EXPECT_EQ(LastUndo(), "Stereo Channel Mode");
  const int before = Undoable();
  // The key button is off, so the value is keyed at the shot's start, which is frame 0 here.
  Type(kDistanceValue, 0.25);
  EXPECT_DOUBLE_EQ(qi.GetShotStereoParam(0, 0, 0), 0.25);
  EXPECT_EQ(Undoable(), before + 1);
  EXPECT_EQ(LastUndo(), "Stereo Distance Value");

  // The direction lock needs Varying; in As-Is a click changes nothing.
  Command(kDirectionLock);
  EXPECT_EQ(qi.GetShotFrameFlags(0, 0) & 2, 0);
  // 1933 is the mode box just before the direction lock. Item 3 is Varying, which the lock needs.
  Select(kDirectionLock - 1, 3);
  Command(kDirectionLock);
  // The lock was set at frame 0 and is read at frame 30, so this shows that it holds until another
  // key changes it.
  EXPECT_EQ(qi.GetShotFrameFlags(0, 30) & 2, 2) << "carried forward";
  EXPECT_EQ(LastUndo(), "Stereo Direction lock");
  EXPECT_EQ(Checked(kDirectionLock), BST_CHECKED);
}

TEST_F(StereoPanelTest, WithKeyOnEditsKeyTheCurrentFrameAndDeletingOneKeyLeavesTheOthers) {
  Select(kDistanceMode, 3);
  Type(kDistanceValue, 0.25);  // at the shot's start
  qi.currentFrame = 10;
  Command(kKeyButton);
  EXPECT_EQ(TheStereoPanelState().makeKeys, 1);
  Type(kDistanceValue, 0.5);
  // The lookup gives an index, so zero or more means that the frame has a key and a negative
  // number means that it has none.
  EXPECT_GE(qi.FindShotStereoParamKey(0, 0, 10), 0);
  EXPECT_DOUBLE_EQ(qi.GetShotStereoParam(0, 0, 10), 0.5);
  EXPECT_DOUBLE_EQ(qi.GetShotStereoParam(0, 0, 0), 0.25) << "the start's key stays";
  EXPECT_EQ(Spin(kDistanceValue)->keyIndicator, 1);

  // Deleting has no number to pass, so NAN goes with the notice. Only the key at frame 10 may go;
  // the one at frame 0 must survive.
  Notify(kDistanceValue, NAN, SPN_DELETEKEYS);
  EXPECT_LT(qi.FindShotStereoParamKey(0, 0, 10), 0);
  EXPECT_GE(qi.FindShotStereoParamKey(0, 0, 0), 0);
  EXPECT_EQ(LastUndo(), "Delete stereo dist. key");
  EXPECT_EQ(Spin(kDistanceValue)->keyIndicator, 0);
}

TEST_F(StereoPanelTest, AShotOutsideAPairDisablesEverythingAndIgnoresCommands) {
  // Only the partner's type is cleared. Shot 0 still has type 1, yet it no longer forms a pair.
  Quiet([&] { qi.SetInt(0, A_SHOT, 1, ShotF::StereoType); });
  Refresh();
  EXPECT_FALSE(IsWindowEnabled(Item(kKeyButton)));
  EXPECT_FALSE(IsWindowEnabled(Item(kDominanceBox)));
  // The messages go straight to a disabled control, so this tests that the panel itself ignores
  // the command, not just that the box is grey.
  Select(kDistanceMode, 1);
  EXPECT_EQ(qi.GetInt(A_SHOT, 0, ShotF::StereoModeFirst), 0);
  Quiet([&] { qi.SetInt(2, A_SHOT, 1, ShotF::StereoType); });
  Refresh();
  EXPECT_TRUE(IsWindowEnabled(Item(kKeyButton)));
}

TEST_F(StereoPanelTest, MoreShowsTheLowerPartAndLessHidesIt) {
  constexpr int kMore = 1997, kGet1f = 1980, kWriteSolve = 1996;
  EXPECT_EQ(Caption(kMore), "More...");
  EXPECT_FALSE(Shows(Item(kGet1f)));
  RECT small{};
  GetWindowRect(panel, &small);
  Command(kMore);
  EXPECT_EQ(Caption(kMore), "Less...");
  EXPECT_TRUE(Shows(Item(kGet1f)));
  RECT large{}, box{};
  GetWindowRect(panel, &large);
  GetWindowRect(Item(kWriteSolve), &box);
  EXPECT_GT(large.bottom - large.top, small.bottom - small.top);
  // Both rectangles are in screen coordinates, so the bottoms compare directly: the open panel
  // ends 8 pixels below its lowest button.
  EXPECT_EQ(large.bottom, box.bottom + 8);
  Command(kMore);
  EXPECT_FALSE(Shows(Item(kWriteSolve)));
  EXPECT_EQ(TheStereoPanelState().showMore, 0);
}

TEST_F(StereoPanelTest, KeyLockAndStepButtonsShowPicturesAndClosingForgetsThePanel) {
  for (int id : {kKeyButton, 1725, 1726, kDirectionLock}) {
    const Butt* b = ButtOf(Item(id));
    ASSERT_NE(b, nullptr) << id;
    EXPECT_NE(b->normalImage, nullptr) << id;
  }
  EXPECT_EQ(Caption(1725), "|<");  // the caption stays the button's name
  DestroyWindow(panel);
  // The handle is cleared so that it does not go on naming a destroyed window.
  panel = nullptr;
  EXPECT_EQ(qi.stereoPanel, nullptr);
}

}  // namespace
