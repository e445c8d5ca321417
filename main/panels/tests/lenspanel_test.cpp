// The Lens panel over a real scene: what a refresh shows, a spinner drag as
// one undo step and a cancel leaving the scene as it was, lens model changes,
// the lens-mode questions, alignment-line commands and the sensor tooltip.
#include "panels/lenspanel.h"

#include <cstdlib>
#include <string>

#include "panels/lineuprun.h"
#include "platform/dlghook.h"
#include "panels/tests/lensfixture.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "script/scripthooks.h"
#include "ui/panels/tooltip.h"

namespace {

class LensPanelTest : public LensFixture {
 protected:
  void SetUp() override {
    LensFixture::SetUp();
    SetFov(40 * kDeg);
  }
  void Open() { OpenWith(kLensPanelTemplate, LensPanProc); }
  double ViewFov(int frame = 0) {
    double fov = 0;
    qi.GetObjViewFOV(cam, frame, &fov);
    return fov;
  }
};

TEST_F(LensPanelTest, RefreshShowsTheCamerasLens) {
  Quiet([&] {
    qi.SetInt(2, A_OBJ, cam.row, ObjF::LensMode);
    qi.SetDouble(0.02, A_OBJ, cam.row, ObjF::Distortion);
    qi.SetInt(3, A_OBJ, cam.row, ObjF::CalcBits);
  });
  Open();
  EXPECT_NEAR(Spin(IDC_LENS_FOV)->value, 40 * kDeg, 1e-12);
  EXPECT_EQ(Spin(IDC_LENS_FOV)->keyIndicator, 1);
  const double plate = qi.GetShotBackPlateWidth(0);
  EXPECT_NEAR(Spin(IDC_LENS_FOCAL)->value, plate / 2 / std::tan(20 * kDeg), 1e-9);
  EXPECT_EQ(Checked(IDC_LENS_ZOOM), BST_CHECKED);
  EXPECT_EQ(Checked(IDC_LENS_KNOWN), BST_UNCHECKED);
  EXPECT_NEAR(Spin(IDC_LENS_DISTORT)->value, 0.02, 1e-12);
  EXPECT_EQ(Checked(IDC_LENS_CALCDIST), BST_CHECKED);
  EXPECT_GT(ButtOf(Item(IDC_LENS_MORE))->checked, 0);  // another calculation is on
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_LENS_WEIGHT)));  // no stereo partner
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_LENS_KILLLINE)));  // no line selected
  EXPECT_EQ(Caption(IDC_LENS_LINEFRAME), "(not set)");
  Quiet([&] { qi.SetInt(5, A_OBJ, cam.row, ObjF::CheckFrame); });
  Refresh();
  EXPECT_EQ(Caption(IDC_LENS_LINEFRAME), "At " + std::to_string(5 + qi.GetShotFrameUIOffset(0)) + "f");
  // Frame 1 is interpolated, not a key.
  qi.currentFrame = 1;
  Refresh();
  EXPECT_EQ(Spin(IDC_LENS_FOV)->keyIndicator, 0);
}

TEST_F(LensPanelTest, ADragIsOneStepAndACancelLeavesTheScene) {
  Open();
  const int before = Undoable();
  Notify(IDC_LENS_FOV, 41 * kDeg, SPN_DRAGBEGIN | SPN_CHANGED);
  Notify(IDC_LENS_FOV, 43 * kDeg, SPN_CHANGED);
  Notify(IDC_LENS_FOV, 44 * kDeg, SPN_CHANGED | SPN_DRAGEND);
  EXPECT_EQ(Undoable(), before + 1);
  EXPECT_EQ(LastUndo(), "Field of View");
  EXPECT_NEAR(ViewFov(), 44 * kDeg, 1e-12);
  EXPECT_EQ(qi.lensDragSpinner, 0);
  qi.Undo(0);
  EXPECT_NEAR(ViewFov(), 40 * kDeg, 1e-12);

  Notify(IDC_LENS_FOCAL, 50, SPN_DRAGBEGIN | SPN_CHANGED);
  EXPECT_NE(ViewFov(), 40 * kDeg);
  Notify(IDC_LENS_FOCAL, NAN, SPN_DRAGCANCEL);
  EXPECT_NEAR(ViewFov(), 40 * kDeg, 1e-12);
  EXPECT_EQ(Undoable(), before);
  EXPECT_NEAR(Spin(IDC_LENS_FOV)->value, 40 * kDeg, 1e-12);  // the refresh showed the scene again

  // A single step arrives as begin, change and end at once; the focal
  // length writes the field of view of that lens.
  Notify(IDC_LENS_FOCAL, 35, SPN_DRAGBEGIN | SPN_CHANGED | SPN_DRAGEND);
  EXPECT_EQ(LastUndo(), "Focal Length");
  EXPECT_NEAR(ViewFov(), 2 * std::atan(qi.GetShotBackPlateWidth(0) / 2 / 35), 1e-12);
}

TEST_F(LensPanelTest, ModelChangesAreOneStepAndTheSameModelWritesNothing) {
  Open();
  HWND chooser = Item(IDC_LENS_MODEL);
  EXPECT_EQ(SendMessage(chooser, CB_GETCURSEL, 0, 0), 0);  // Classic
  const int before = Undoable();
  Command(IDC_LENS_MODEL, CBN_SELCHANGE);
  EXPECT_EQ(Undoable(), before);
  SendMessage(chooser, CB_SETCURSEL, 2, 0);  // "Radial 4th-order", model 2
  Command(IDC_LENS_MODEL, CBN_SELCHANGE);
  EXPECT_EQ(qi.GetInt(A_OBJ, cam.row, ObjF::AdvLensType), 2);
  EXPECT_EQ(Undoable(), before + 1);
  EXPECT_EQ(LastUndo(), "Change adv lens type");
  // The distortion now is the model's primary coefficient and its mode.
  Quiet([&] { qi.SetObjAdvLensParamKey(0, cam, 0, -0.1); });
  Refresh();
  EXPECT_NEAR(Spin(IDC_LENS_DISTORT)->value, -0.1, 1e-12);
  EXPECT_EQ(Spin(IDC_LENS_DISTORT)->keyIndicator, 1);
  for (int state : {BST_CHECKED, BST_UNCHECKED}) {
    SendMessage(Item(IDC_LENS_CALCDIST), BM_SETCHECK, state, 0);  // as a click leaves it
    Command(IDC_LENS_CALCDIST);
    char mode = -1;
    qi.Get(DT_CHAR, &mode, 1, A_OBJ, cam.row, ObjF::AdvLensModes, 0);
    EXPECT_EQ(mode, state == BST_CHECKED ? 1 : 0);
    EXPECT_EQ(LastUndo(), "Calc Distortion");
    qi.Undo(0);
  }
  qi.Undo(0);
  EXPECT_EQ(qi.GetInt(A_OBJ, cam.row, ObjF::AdvLensType), 1);
}

TEST_F(LensPanelTest, KnownLensModeAsksAboutTheSolvedHistory) {
  Quiet([&] {
    qi.SetInt(1, A_OBJ, cam.row, ObjF::LensMode);
    qi.SetObjSolvedFOV(cam, 0, 2, 50 * kDeg);
  });
  Open();
  const struct {
    int answer;
    int mode;      // lens mode afterwards
    bool solved;   // a solved list left
    double seed;   // seed field of view at frame 0
  } cases[] = {
      {IDCANCEL, 1, true, 40 * kDeg},
      {IDNO, 0, false, 40 * kDeg},
      {IDYES, 0, false, 50 * kDeg},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    ModalDriver() = [&](HWND, int) { EXPECT_TRUE(PressMessageBoxButton(c.answer)); };
    Command(IDC_LENS_KNOWN);
    EXPECT_EQ(qi.GetInt(A_OBJ, cam.row, ObjF::LensMode), c.mode);
    EXPECT_EQ(qi.GetCount(A_OBJ, cam.row, ObjF::SolvedFov) > 0, c.solved);
    double seed = 0;
    qi.GetObjSeedFOV(cam, 0, &seed);
    EXPECT_NEAR(seed, c.seed, 1e-12);
    if (c.answer != IDCANCEL) {
      EXPECT_EQ(LastUndo(), "Lens Mode");
      qi.Undo(0);
    }
  }
}

TEST_F(LensPanelTest, LineCommandsWorkOnTheSelectedLine) {
  Quiet([&] {
    qi.AddCheckLine(cam);
    Point a{0.1, 0.2}, b{0.3, 0.4};
    qi.Set(DT_POINT, &a, sizeof a, A_OBJ, cam.row, ObjF::CheckPoints, 0);
    qi.Set(DT_POINT, &b, sizeof b, A_OBJ, cam.row, ObjF::CheckPoints, 1);
    qi.SetInt(0x301, A_OBJ, cam.row, ObjF::CheckWords, 0);  // on X, with length
    qi.SetDouble(7.5, A_OBJ, cam.row, ObjF::CheckLength);
  });
  Open();
  Command(IDC_LENS_SWAPENDS);  // nothing selected: nothing happens
  Point p{};
  qi.Get(DT_POINT, &p, sizeof p, A_OBJ, cam.row, ObjF::CheckPoints, 0);
  EXPECT_DOUBLE_EQ(p.x, 0.1);

  ChecklineThing line(&qi, cam.row * 262144 + 0 * 4 + 1);
  Quiet([&] { SelectThing(&qi, &line); });
  Refresh();
  EXPECT_TRUE(IsWindowEnabled(Item(IDC_LENS_KILLLINE)));
  EXPECT_TRUE(IsWindowEnabled(Item(IDC_LENS_LINELEN)));
  EXPECT_NEAR(Spin(IDC_LENS_LINELEN)->value, 7.5, 1e-12);
  EXPECT_EQ(SendMessage(Item(IDC_LENS_LINETYPE), CB_GETCURSEL, 0, 0), 7);  // "On X Axis, with length"
  Command(IDC_LENS_SWAPENDS);
  EXPECT_EQ(LastUndo(), "Swap Checkline Ends");
  qi.Get(DT_POINT, &p, sizeof p, A_OBJ, cam.row, ObjF::CheckPoints, 0);
  EXPECT_DOUBLE_EQ(p.x, 0.3);

  qi.currentFrame = 3;
  Command(IDC_LENS_LINEFRAME, 1);  // right click: the current frame
  EXPECT_EQ(qi.GetInt(A_OBJ, cam.row, ObjF::CheckFrame), 3);
  qi.currentFrame = 0;
  Command(IDC_LENS_LINEFRAME);  // click: go there
  EXPECT_EQ(qi.currentFrame, 3);

  // Align! runs the alignment: one line on X alone fixes no origin, which
  // it says, and nothing moves.
  static std::string said;
  const DialogAnswerHook before = SetDialogAnswerHook([](int, const char*, const char* text) {
    said = text ? text : "";
    return IDOK;
  });
  Command(IDC_LENS_ALIGN);
  SetDialogAnswerHook(before);
  EXPECT_EQ(said, "Lines do not specify an origin, stopping");

  ModalDriver() = [](HWND, int) { EXPECT_TRUE(PressMessageBoxButton(IDCANCEL)); };
  Command(IDC_LENS_KILLLINE, 1);  // asks first; Cancel keeps every line
  EXPECT_EQ(qi.GetCount(A_OBJ, cam.row, ObjF::CheckWords), 1);
  ModalDriver() = [](HWND, int) { EXPECT_TRUE(PressMessageBoxButton(IDOK)); };
  Command(IDC_LENS_KILLLINE, 1);
  EXPECT_EQ(qi.GetCount(A_OBJ, cam.row, ObjF::CheckWords), 0);
  EXPECT_EQ(qi.GetInt(A_OBJ, cam.row, ObjF::CheckFrame), -1);
  EXPECT_EQ(LastUndo(), "Delete all alignment lines");
}

// Lens Workflow starts the tool of that title; without one it says so.
TEST_F(LensPanelTest, LensWorkflowRunsItsToolOrSaysThereIsNone) {
  Open();
  static std::string said, asked;
  const DialogAnswerHook before = SetDialogAnswerHook([](int, const char*, const char* text) {
    said = text ? text : "";
    return IDOK;
  });
  for (bool installed : {false, true}) {
    said.clear();
    asked.clear();
    ScriptToolHooks hooks;
    hooks.runToolByName = [](QilI*, const char* title) {
      asked = title;
      return 1;
    };
    if (!installed) hooks.runToolByName = [](QilI*, const char* title) {
      asked = title;
      return 0;
    };
    InstallScriptToolHooks(hooks);
    Command(IDC_LENS_WORKFLOW);
    EXPECT_EQ("Lens Workflow", asked);
    if (installed)
      EXPECT_EQ("", said);
    else
      EXPECT_EQ(0u, said.find("No tool script named \"Lens Workflow\" is installed")) << said;
  }
  InstallScriptToolHooks(ScriptToolHooks{});
  SetDialogAnswerHook(before);
}

TEST_F(LensPanelTest, SensorTooltipIsComputedOnRequest) {
  Open();
  NMTTDISPINFO di{};
  di.hdr.code = kTipGetDispInfo;
  di.lpszText = di.szText;
  SendMessage(panel, WM_NOTIFY, IDC_LENS_SENSOR, reinterpret_cast<LPARAM>(&di));
  ASSERT_NE(di.lpszText, di.szText);
  const std::string text = di.lpszText;
  std::free(di.lpszText);
  EXPECT_EQ(text.rfind("Sensor size: ", 0), 0u);
  EXPECT_NE(text.find("Click this button to open the 'Shot/Edit Shot' settings."), std::string::npos);
  di.lpszText = di.szText;
  SendMessage(panel, WM_NOTIFY, IDC_LENS_FOV, reinterpret_cast<LPARAM>(&di));
  EXPECT_STREQ(di.lpszText, "tooltip???");
  std::free(di.lpszText);
}

}  // namespace
