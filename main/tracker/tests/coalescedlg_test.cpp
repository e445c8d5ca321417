// The two coalescing dialogs over the small solved scene. Coalesce nearby:
// the refusals, "Examine" as an undoable selection that "Cancel" takes back,
// "Coalesce" after it, and the close box keeping the settings. Coalesce
// closest: the command toggling the dialog, a distance drag that leaves the
// scene as it was, and "Coalesce" with the last dragged distance.
#include "tracker/panels/coaclosedlg.h"
#include "tracker/panels/coalescedlg.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/globals.h"
#include "platform/dialog.h"
#include "tracker/tests/cleanupdlgtest.h"

namespace {

struct Nearby {
  std::vector<int> actions;  // buttons to press, in order
  std::string result;        // the result line after the last one
  std::string message;       // a message box's text
  int steps = 0;             // undo steps while the dialog was up
} TheNearby;

void DriveNearby(HWND dialog, int templateId) {
  if (templateId != IDD_COALESCE) return;
  for (int id : TheNearby.actions) {
    if (id == WM_CLOSE)
      SendMessage(dialog, WM_CLOSE, 0, 0);
    else
      SendMessage(dialog, WM_COMMAND, id, 0);
    TheNearby.result = WindowText(dialog, IDC_COA_RESULT);
  }
  // Whatever the actions, the dialog ends (a closed one drops the message).
  PostMessage(dialog, WM_CLOSE, 0, 0);
}

int AnswerBox(int id, const char*, const char* text) {
  if (id != -1) return kNoAnswer;
  TheNearby.message = text ? text : "";
  return IDOK;
}

class CoalesceDialogsTest : public ToolDialogTest {
protected:
  static constexpr double kD = 3.0 * 2 / 1920;  // the factory distance, normalised
  // k solved at X and tracked on 0..4; j solved elsewhere, tracked on 5..9
  // on k's projected point moved right by `offset` x D: one pair, j survives.
  void Pair(double offset = 0) {
    const double X[3] = {0.5, 0.3, -4}, elsewhere[3] = {-1, -0.5, -3};
    k = Solved(X, 0, 4);
    j = Solved(elsewhere, 5, 9);
    for (int f = 5; f <= 9; ++f) {
      double u, v;
      Projected(X, f, false, &u, &v);
      scene.SetPos2D(j, f, 7, u + offset * kD, v, true, 0);
    }
  }
  void Run(std::vector<int> actions) {
    TheNearby = Nearby{std::move(actions)};
    SetDialogAnswerHook(AnswerBox);
    SetDialogDriveHook(DriveNearby);
    CoalesceNearbyTrackers(&scene, cam.row, nullptr);
  }
  int k = -1, j = -1;
};

TEST_F(CoalesceDialogsTest, NearbyRefusesUnsolvedObjectsAnd360VRShots) {
  Pair();
  scene.SetInt(1, A_SHOT, 0, ShotF::VrMode);
  Run({});
  EXPECT_EQ(TheNearby.message,
            "360VR shots are not supported for Coalesce nearby trackers. Use 'Coalesce closest in 3-D' instead. ");
  scene.SetInt(0, A_SHOT, 0, ShotF::VrMode);
  scene.ClearObjSolvedPath(cam);
  Run({});
  EXPECT_EQ(TheNearby.message, "Current camera/object must already be solved, stopping.");
  EXPECT_EQ(scene.TrackerCount(), 2);
}

TEST_F(CoalesceDialogsTest, ExamineSelectsAndCancelTakesItBack) {
  Pair();
  Recording();
  Run({IDC_COA_EXAMINE, IDCANCEL});
  EXPECT_EQ(TheNearby.result, "1 trackers");
  EXPECT_EQ(scene.TrackerCount(), 2);
  EXPECT_EQ(LastUndo(), "");  // the selection step was undone
  EXPECT_EQ(scene.GetInt(A_TRACKER, j, TrkF::Selected), 0);
}

// On a current examination the selection step stays before the merge.
TEST_F(CoalesceDialogsTest, CoalesceAfterExamineKeepsTheSelectionStep) {
  Pair();
  Recording();
  Run({IDC_COA_EXAMINE, IDC_COA_COALESCE});
  EXPECT_EQ(scene.TrackerCount(), 1);
  EXPECT_EQ(LastUndo(), "Coalesce trackers");
  scene.Undo(0);
  EXPECT_EQ(LastUndo(), "Select trackers to coalesce");
  EXPECT_EQ(scene.TrackerCount(), 2);
}

// The close box keeps the dialog's settings for the next run: half the
// distance puts the track at its edge, where each sample scores 0.7 and the
// pair fails the consistency; "Defaults" brings it back.
TEST_F(CoalesceDialogsTest, TheCloseBoxKeepsTheSettings) {
  Pair(0.5);  // 1.5 hpix off: 0.925 a sample at the factory 3 hpix
  Recording();
  TheNearby = Nearby{};
  SetDialogDriveHook([](HWND d, int id) {
    if (id != IDD_COALESCE) return;
    SpinnerOf(GetDlgItem(d, IDC_COA_DISTSPN))->value = 1.5;
    SendMessage(d, WMU_SPINNERNOTIFY, IDC_COA_DISTSPN | SPN_CHANGED, 0);
    SendMessage(d, WM_CLOSE, 0, 0);
  });
  CoalesceNearbyTrackers(&scene, cam.row, nullptr);
  Run({IDC_COA_EXAMINE, IDCANCEL});
  EXPECT_EQ(TheNearby.result, "0 trackers");
  Run({IDC_COA_DEFAULTS, IDC_COA_COALESCE});
  EXPECT_EQ(scene.TrackerCount(), 1);
}

TEST_F(CoalesceDialogsTest, ClosestDragPreviewsAndCoalesceUsesTheLastDistance) {
  for (double x : {0.0, 0.1, 0.2, 5.0}) {
    const double X[3] = {x, 0, -4};
    Solved(X);
  }
  Recording();
  OpenCoalesceClosest(&scene);
  dialog = CoalesceClosestWindow(&scene);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(WindowText(dialog), "Coalesce Closest in 3-D (Mainly 360VR)");
  Spin(IDC_COACL_DISTSPN, 0.05, SPN_DRAGBEGIN | SPN_CHANGED);
  EXPECT_EQ(scene.TrackerCount(), 4);
  Spin(IDC_COACL_DISTSPN, 0.15, SPN_CHANGED);
  EXPECT_EQ(scene.TrackerCount(), 3);
  EXPECT_EQ(WindowText(dialog, IDC_COACL_RESULT).rfind("Would merge away 1 trackers (", 0), 0u);
  Spin(IDC_COACL_DISTSPN, 0.15, SPN_DRAGEND);
  EXPECT_EQ(scene.TrackerCount(), 4);  // the release cancels the preview
  EXPECT_EQ(scene.holding, 0);
  EXPECT_EQ(LastUndo(), "");
  Click(IDC_COACL_COALESCE);
  EXPECT_EQ(scene.TrackerCount(), 3);
  EXPECT_EQ(LastUndo(), "Coalesce Closest");
  EXPECT_EQ(WindowText(dialog, IDC_COACL_RESULT).rfind("Merged away 1 trackers (", 0), 0u);
  // An abandoned drag puts the distance back.
  Spin(IDC_COACL_DISTSPN, 0.3, SPN_DRAGBEGIN | SPN_CHANGED);
  Spin(IDC_COACL_DISTSPN, 0.3, SPN_DRAGCANCEL);
  EXPECT_DOUBLE_EQ(SpinnerOf(GetDlgItem(dialog, IDC_COACL_DISTSPN))->value, 0.15);
  EXPECT_EQ(scene.TrackerCount(), 3);
  // A second choice of the command closes the dialog, and so does Escape.
  OpenCoalesceClosest(&scene);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(CoalesceClosestWindow(&scene), nullptr);
  OpenCoalesceClosest(&scene);
  dialog = CoalesceClosestWindow(&scene);
  ASSERT_NE(dialog, nullptr);
  Click(IDCANCEL);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(CoalesceClosestWindow(&scene), nullptr);
  dialog = nullptr;
}

}  // namespace
