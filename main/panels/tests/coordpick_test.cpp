// The three-point coordinate set-up: the check of constraints before an
// origin pick and its answers, the origin, axis and planar picks with their
// stereo case, and the solve offered after the planar pick.
#include "panels/coordpick.h"

#include <string>
#include <vector>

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

// The answer hook is a lambda without captures, so the questions it records and the answer it
// gives live at namespace scope. SetUp resets both for each test.
std::vector<std::string> gAsked;
int gAnswer = IDYES;

class CoordPickTest : public WindowTest {
 protected:
  CoordPickTest() : qi(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    cam = NewScene(&qi);
    RegisterButt();
    panel = Top(100, 100, 200, 200);
    button = CreateWindowEx(0, "Butt", "*3", WS_CHILD | WS_VISIBLE, 0, 0, 40, 20, panel,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(kCoordPickButton)), nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    // The order matters: a choice's index equals its pick mode, 1 for "Or" up to 4 for "Pl", and
    // the tests compare the two directly.
    for (const char* item : {"*3", "Or", "LR", "FB", "Pl"}) Butt::AddTextChoice(ButtOf(button), item);
    qi.panelWindows[kCoordPanelIndex] = panel;
    qi.mainWindow = Top(0, 0, 50, 50);
    Quiet([&] {
      qi.SetDouble(10, A_OBJ, cam.row, ObjF::WorldSize);
      for (int& t : trackers) t = qi.CreateTracker(cam.row);
    });
    qi.activeObject = cam;
    gAsked.clear();
    gAnswer = IDYES;
    // The hook reads gAnswer when a question comes, so a test may change the answer between picks.
    // A null text is recorded as an empty string and still counts as a question.
    SetDialogAnswerHook([](int, const char*, const char* text) {
      gAsked.push_back(text ? text : "");
      return gAnswer;
    });
  }
  void TearDown() override {
    SetDialogAnswerHook(nullptr);
    qi.panelWindows[kCoordPanelIndex] = nullptr;
    WindowTest::TearDown();
  }
  // Raises mondoDepth around set-up edits, to keep them apart from the undo steps the tests read.
  // f must return normally, because the depth is lowered only after it.
  template <class F>
  void Quiet(F f) {
    qi.mondoDepth++;
    f();
    qi.mondoDepth--;
  }
  // Keeps the low four bits and masks off the pegged bit 16: a stored 23 (7 | 16) reads as 7.
  int Code(int t) { return qi.GetInt(A_TRACKER, t, TrkF::AxisLocks) & 15; }
  Vector Seed(int t) {
    // Starts at -1, which no case expects, so a read that fills nothing cannot pass for a zero
    // seed.
    Vector v{-1, -1, -1};
    qi.Get(DT_VECTOR, &v, sizeof v, A_TRACKER, t, TrkF::LockPos);
    return v;
  }
  std::string LastStep() {
    Str s;
    return qi.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  // Sets the mode as an earlier button press or pick would leave it. A t of -1 names no tracker
  // and runs the check made before an origin pick.
  void Pick(int mode, int t) {
    qi.camDrag.coordPickMode = mode;
    CoordPanelPickTracker(&qi, t);
  }
  int SolveCommands() {
    // Pumps messages first so that a posted command reaches the log. The count covers everything
    // since the log was last cleared.
    Pump(50);
    int n = 0;
    for (const Recorded& r : Log()) n += r.hwnd == qi.mainWindow && r.msg == WM_COMMAND && r.wParam == kSolveCommand;
    return n;
  }

  QilI qi;
  ObjRef cam;
  HWND panel = nullptr, button = nullptr;
  int trackers[3] = {};
};

TEST_F(CoordPickTest, WithoutAPickButtonNothingHappens) {
  qi.panelWindows[kCoordPanelIndex] = nullptr;
  Pick(1, trackers[0]);
  EXPECT_EQ(Code(trackers[0]), 0);
  EXPECT_EQ(qi.camDrag.coordPickMode, 1);
  // The summary panel's button serves as well.
  qi.panelWindows[kSummaryPanelIndex] = panel;
  Pick(1, trackers[0]);
  // TearDown resets only the coordinate panel's entry, so this one is cleared here.
  qi.panelWindows[kSummaryPanelIndex] = nullptr;
  EXPECT_EQ(Code(trackers[0]), 15);
}

TEST_F(CoordPickTest, TheCheckBeforeAnOriginPickFollowsTheAnswer) {
  Pick(1, -1);
  EXPECT_TRUE(gAsked.empty()) << "no constraints: no question";
  EXPECT_EQ(qi.camDrag.coordPickMode, 1);
  // No keeps the locks and goes on to the origin pick, Cancel keeps them and drops the mode and
  // button to 0, and Yes removes them and goes on. Yes must stay last, since the step name checked
  // after the loop is the one it leaves.
  struct {
    int answer;
    int codeAfter, modeAfter, choiceAfter;
  } cases[] = {{IDNO, 7, 1, 1}, {IDCANCEL, 7, 0, 0}, {IDYES, 0, 1, 1}};
  for (const auto& c : cases) {
    Quiet([&] { qi.SetInt(7 | 16, A_TRACKER, trackers[1], TrkF::AxisLocks); });
    // Set again for each case, because the Cancel case leaves the button at 0.
    ButtOf(button)->choice = 1;
    gAsked.clear();
    gAnswer = c.answer;
    Pick(1, -1);
    ASSERT_EQ(gAsked.size(), 1u);
    EXPECT_EQ(gAsked[0], "There are existing axis constraints on trackers, remove them?");
    EXPECT_EQ(Code(trackers[1]), c.codeAfter) << c.answer;
    EXPECT_EQ(qi.GetInt(A_TRACKER, trackers[1], TrkF::AxisLocks) & 16, 16) << "the pegged bit stays";
    EXPECT_EQ(qi.camDrag.coordPickMode, c.modeAfter) << c.answer;
    EXPECT_EQ(ButtOf(button)->choice, c.choiceAfter) << c.answer;
  }
  EXPECT_EQ(LastStep(), "Remove existing coordinate system settings");
}

TEST_F(CoordPickTest, OriginAxisAndPlanePicksConstrainAndAdvance) {
  // The cases share one scene and run in order. Tracker 1 is picked twice, so its seed goes from
  // (0, 2, 0) through (9, 9, 9) to (2, 0, 0). Either axis mode, 2 or 3, leads to 4.
  struct {
    int mode, tracker;
    Vector seed;
    int code, nextMode;
    const char* step;
  } cases[] = {
      {1, 0, {0, 0, 0}, 15, 2, "Set origin tracker"},
      {3, 1, {0, 2, 0}, 7, 4, "Set axis tracker"},
      {2, 1, {2, 0, 0}, 7, 4, "Set axis tracker"},
      {4, 2, {0, 0, 0}, 12, 0, "Set planar tracker"},
  };
  // Two trackers start selected, so the check that only the picked one remains selected also
  // proves that the others were deselected.
  Quiet([&] { qi.SetSelected(trackers[0], 1); qi.SetSelected(trackers[1], 1); });
  for (const auto& c : cases) {
    const int t = trackers[c.tracker];
    const Vector away{9, 9, 9};
    // Moves the seed to a value no case expects; otherwise a zero seed could be left over rather
    // than written by the pick.
    Quiet([&] { qi.Set(DT_VECTOR, &away, sizeof away, A_TRACKER, t, TrkF::LockPos); });
    Pick(c.mode, t);
    const Vector s = Seed(t);
    EXPECT_EQ(s.x, c.seed.x) << c.mode;
    EXPECT_EQ(s.y, c.seed.y) << c.mode;
    EXPECT_EQ(s.z, c.seed.z) << c.mode;
    EXPECT_EQ(Code(t), c.code) << c.mode;
    EXPECT_EQ(qi.camDrag.coordPickMode, c.nextMode) << c.mode;
    EXPECT_EQ(ButtOf(button)->choice, c.nextMode) << c.mode;
    EXPECT_EQ(ButtOf(button)->checked, c.nextMode > 0 ? 1 : 0) << c.mode;
    EXPECT_EQ(LastStep(), c.step);
    for (int other : trackers) EXPECT_EQ(qi.GetInt(A_TRACKER, other, TrkF::Selected) != 0, other == t) << c.mode;
  }
  // With the mode 0 a pick changes nothing.
  const int before = qi.undoable.Count();
  Pick(0, trackers[0]);
  EXPECT_EQ(qi.undoable.Count(), before);
}

TEST_F(CoordPickTest, AKnownStereoPairTakesAnAnyAxisLockAndPolarity) {
  ObjRef right;
  Quiet([&] {
    right = qi.NewCamera();
    const int rightShot = qi.GetInt(A_OBJ, right.row, ObjF::Shot);
    qi.SetInt(1, A_SHOT, 0, ShotF::StereoType);
    qi.SetInt(2, A_SHOT, rightShot, ShotF::StereoType);
    qi.SetInt(1, A_SHOT, 0, ShotF::StereoModeFirst);  // Known
  });
  // Without a recognised pair the axis pick would give the ordinary 7, and the checks below would
  // not test the stereo case.
  ASSERT_TRUE(qi.GetStereoPartnerObj(cam).Ok());
  Pick(2, trackers[1]);
  EXPECT_EQ(Code(trackers[1]), 6);
  EXPECT_EQ(qi.GetInt(A_TRACKER, trackers[1], TrkF::Polarity), 1);
  Quiet([&] { qi.SetInt(0, A_SHOT, 0, ShotF::StereoModeFirst); });
  // Uses a tracker not yet picked, so its code comes from this pick alone.
  Pick(3, trackers[2]);
  EXPECT_EQ(Code(trackers[2]), 7) << "an unknown distance: a point lock";
}

TEST_F(CoordPickTest, AfterThePlaneTheSolveIsOfferedByTheSolverMode) {
  struct {
    int solverMode;
    bool solved;
    int answer;
    const char* asked;
    int modeAfter, solves;
    const char* step;
  } cases[] = {
      {0, true, IDYES, "Apply coordinate system? (Change to refine mode if necessary.)", 1, 1,
       "Change to refine mode"},
      {0, true, IDNO, "Apply coordinate system? (Change to refine mode if necessary.)", 0, 0, "Set planar tracker"},
      {1, true, IDYES, "Apply coordinate system? (Change to refine mode if necessary.)", 1, 1, "Set planar tracker"},
      {0, false, IDYES, "Coordinate system will be applied once the scene is solved.", 0, 0, "Set planar tracker"},
      {2, true, IDYES,
       "This coordinate system setup is only applicable for Automatic, Stereo, or Refine solving mode. You likely "
       "need to change something.",
       2, 0, "Set planar tracker"},
  };
  for (const auto& c : cases) {
    Quiet([&] {
      // Written for every case, because a Yes in mode 0 changes the solver mode to 1.
      qi.SetInt(c.solverMode, A_OBJ, cam.row, ObjF::SolverMode);
      // The solved path carries over from case to case, so a key is added only when there is none:
      // in the first case, and again after the unsolved one. Its transform is an identity matrix
      // followed by three zeros.
      if (c.solved && qi.GetSafeCount(A_OBJ, cam.row, ObjF::SolvedPath) == 0) {
        OldTransformKey key{};
        key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
        key.state = 2;
        qi.SetObjPose(cam, 0, &key, kPathSolved);
      }
      if (!c.solved) qi.Delete(qi.GetSafeCount(A_OBJ, cam.row, ObjF::SolvedPath), A_OBJ, cam.row, ObjF::SolvedPath, 0);
    });
    ASSERT_EQ(qi.GetSafeCount(A_OBJ, cam.row, ObjF::SolvedPath) > 0, c.solved);
    gAsked.clear();
    gAnswer = c.answer;
    // Cleared after the set-up, so that the solve command from the first case is not counted again
    // in the second, which expects none.
    Log().clear();
    Pick(4, trackers[2]);
    ASSERT_EQ(gAsked.size(), 1u) << c.solverMode;
    EXPECT_EQ(gAsked[0], c.asked);
    EXPECT_EQ(qi.GetInt(A_OBJ, cam.row, ObjF::SolverMode), c.modeAfter) << c.solverMode;
    EXPECT_EQ(SolveCommands(), c.solves) << c.solverMode << " " << c.answer;
    // The change from mode 0 to refine is an undo step of its own, newer than the planar pick. In
    // mode 1 nothing needs changing, so the planar step stays on top even though a solve is
    // started.
    EXPECT_EQ(LastStep(), c.step) << c.solverMode;
  }
}

}  // namespace
