// The flex panel and its camera-view curve tools: a spinner drag as one
// undo step, Truncate and Tune, the start-point pick, the curve tracking
// dialog without a curve, placing a new curve point by point and the rough
// import run by a click on a curve.
#include "panels/flexpan.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camview/camview.h"
#include "core/base/globals.h"
#include "curves/access/flexthing.h"
#include "panels/curvetrack.h"
#include "panels/flexmouse.h"
#include "panels/spinner.h"
#include "panels/swatch.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "roto/handedit.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/shots/shotimages.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/grouptext.h"
#include "ui/viewrefresh.h"

namespace {

// Holds a scene with one flex and one curve tied to the camera, and the real panel opened on it.
// Tests drive the panel by messages and then read the scene, the undo list and the shared edit
// state.
class FlexPanelTest : public WindowTest {
 protected:
  FlexPanelTest() : qi(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    // The preferences are global and may exist from an earlier test, so they are created only when
    // absent.
    if (!TheWFPrefs) WFPStore::Create();
    cam = NewScene(&qi);
    // The control classes must be registered before CreateDialogParam, because a dialog whose
    // template names an unknown window class normally fails to be created.
    RegisterButt();
    RegisterBoxer();
    RegisterChekr();
    RegisterGroupAndTextControls();
    RegisterSpinner();
    RegisterSwatch();
    Quiet([&] {
      qi.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
      qi.SetInt(0, A_SHOT, 0, ShotF::Start);
      qi.SetInt(40, A_SHOT, 0, ShotF::Stop);
      flex = qi.NewFlex();
      curve = qi.NewCurve(flex);
      qi.SetInt(cam.row, A_CURVE, curve, CurveF::Object);
    });
    // Both states are global. They are reset before the panel exists so that it does not start
    // with an earlier test's drag, pick mode or armed import.
    TheHandEdit() = HandEdit();
    TheFlexPanelState() = FlexPanelState();
    parent = Top(100, 100, 300, 700);
    panel = CreateDialogParam(AppInstance, kFlexPanelTemplate, parent, FlexPanelProc, reinterpret_cast<LPARAM>(&qi));
    ASSERT_NE(panel, nullptr);
  }
  void TearDown() override {
    // The panel may be null if SetUp stopped early, or may have been destroyed already.
    if (panel && IsWindow(panel)) DestroyWindow(panel);
    TheHandEdit() = HandEdit();
    WindowTest::TearDown();
  }
  // Runs f with mondoDepth raised, so that preparing the scene does not add to the undo steps the
  // tests count. It is a counter, so calls can nest.
  template <class F>
  void Quiet(F f) {
    qi.mondoDepth++;
    f();
    qi.mondoDepth--;
  }
  // The selection is changed in the scene behind the panel's back, so the panel is told to refresh
  // before its buttons are used.
  void SelectCurve(int part = kFlexWhole) {
    Quiet([&] {
      CurveThing item(&qi, FlexThingCode(curve, part));
      SelectThing(&qi, &item);
    });
    SendMessage(panel, WMU_PANELREFRESH, 0, 0);
  }
  // A curve with `points` control points keyed on frames 0 to 10.
  void KeyedPoints(int points) {
    Quiet([&] {
      for (int k = 0; k < points; ++k) {
        qi.InsertCurvePoint(curve, 0, k);
        for (int f = 0; f <= 10; ++f) qi.SetCurvePoint(curve, k, f, 0.1 * k, 0.01 * f, false);
      }
    });
  }
  void Command(int id, int code = 0) {
    SendMessage(panel, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(panel, id)));
  }
  // The value is set before the message is sent. If the id has no spinner, the notification still
  // goes out without a value.
  void Spin(int id, WPARAM what, double value) {
    if (Spinner* sp = SpinnerOf(GetDlgItem(panel, id))) SpinnerSetValue(sp, value);
    SendMessage(panel, WMU_SPINNERNOTIFY, what | static_cast<WPARAM>(id), 0);
  }
  // Gives an empty string when there is no step to describe, so a comparison with a name fails
  // plainly.
  std::string LastStep() {
    Str s;
    return qi.DescribeUndo(&s, 0) ? s.Text() : "";
  }

  QilI qi;
  ObjRef cam;
  int flex = -1, curve = -1;
  HWND parent = nullptr, panel = nullptr;
};

TEST_F(FlexPanelTest, AStiffnessDragLeavesOneStepWithTheLastValue) {
  SelectCurve();
  const double before = qi.GetDouble(A_FLEX, flex, FlexF::Stiffness);
  const int steps = qi.undoable.Count();
  Spin(kFxStiffness, SPN_DRAGBEGIN, before);
  // While a drag is open, the shared edit state holds the id of the spinner. It must be idle again
  // after the end of the drag.
  EXPECT_EQ(TheHandEdit().operation, kFxStiffness) << "the camera views' tools wait";
  for (double v : {1.5, 2.0, 2.5, 3.0}) Spin(kFxStiffness, SPN_CHANGED, v);
  Spin(kFxStiffness, SPN_DRAGEND, 3.0);
  EXPECT_EQ(qi.undoable.Count(), steps + 1);
  EXPECT_EQ(LastStep(), "Flex stiffness");
  EXPECT_EQ(qi.GetDouble(A_FLEX, flex, FlexF::Stiffness), 3.0);
  EXPECT_EQ(TheHandEdit().operation, kEditIdle);
  // A cancelled drag leaves the value and no step.
  Spin(kFxStiffness, SPN_DRAGBEGIN, 3.0);
  Spin(kFxStiffness, SPN_CHANGED, 7.0);
  // The spinner itself still says 7.0, so the 3.0 found in the scene comes from undoing the drag
  // and not from the control.
  Spin(kFxStiffness, SPN_DRAGCANCEL, 7.0);
  EXPECT_EQ(qi.GetDouble(A_FLEX, flex, FlexF::Stiffness), 3.0);
  EXPECT_EQ(qi.undoable.Count(), steps + 1);
}

// The current frame is the number of elements kept, within 1 and the length. Frame 7 keeps
// elements 0 to 6, frame 0 still keeps one, and frame 30 is past the 11 elements and keeps them
// all.
TEST_F(FlexPanelTest, TruncateKeepsTheElementsBeforeTheFrame) {
  struct Case {
    int frame, kept;
  } cases[] = {{7, 7}, {0, 1}, {1, 1}, {30, 11}};
  for (const Case& c : cases) {
    KeyedPoints(2);
    SelectCurve();
    qi.currentFrame = c.frame;
    Command(kFxTruncate);
    EXPECT_EQ(LastStep(), "Truncate curve keys");
    for (int k = 0; k < 2; ++k) EXPECT_EQ(qi.GetCount(A_CURVEVTX, curve, k), c.kept) << "frame " << c.frame;
    // Removes the points so that the next case builds its curve from nothing. Deleting at index 0
    // works for whatever number is left.
    Quiet([&] {
      while (qi.CurvePointCount(curve) > 0) qi.Delete(1, A_CURVEVTX, curve, 0);
    });
  }
}

TEST_F(FlexPanelTest, TuneOnAnUnkeyedFrameChangesNothing) {
  KeyedPoints(3);
  // Frame 5 loses its keys on all three points while its neighbours keep theirs, so the curve
  // still has a position there for Tune to disturb.
  Quiet([&] {
    for (int k = 0; k < 3; ++k) qi.UnkeyCurvePoint(curve, k, 5);
  });
  SelectCurve();
  qi.currentFrame = 5;
  const Point before = qi.GetCurvePoint(curve, 1, 5);
  const int steps = qi.undoable.Count();
  Command(kFxTune);
  EXPECT_EQ(qi.undoable.Count(), steps);
  const Point after = qi.GetCurvePoint(curve, 1, 5);
  EXPECT_EQ(before.x, after.x);
  EXPECT_EQ(before.y, after.y);
}

// The first click enters the pick mode (-2), shows the start point and selects it. The second
// click leaves the mode. A right click is a separate command that hides the start point again.
TEST_F(FlexPanelTest, StartPtTwiceLeavesThePickModeOff) {
  SelectCurve();
  Command(kFxStartPt);
  EXPECT_EQ(TheFlexPanelState().pickMode, -2);
  EXPECT_EQ(qi.GetInt(A_FLEX, flex, FlexF::ShowStart), 1);
  // The caller owns the returned thing, so the unique_ptr frees it.
  std::unique_ptr<Thing> selected{GetSelectionThing(&qi)};
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->GetPart(), kFlexStart);
  Command(kFxStartPt);
  EXPECT_EQ(TheFlexPanelState().pickMode, 0);
  Command(kFxStartPt, kButtRightClick);
  EXPECT_EQ(qi.GetInt(A_FLEX, flex, FlexF::ShowStart), 0);
  EXPECT_EQ(LastStep(), "Reset flex start point");
}

// The dialog is driven by a hook: it reports its controls and closes.
struct SeenDialog {
  // -1 means not seen. The test expects 1 or 0, so it fails if the dialog never came up.
  int doAllTicked = -1, doAllEnabled = -1, spinnerEnabled = -1;
};
SeenDialog gSeen;
// The hook is a plain function, so it leaves its findings in a global. Other dialogs are ignored
// by their template id. It must end the dialog itself, since the command that opened it is
// waiting.
void LookAndClose(HWND dialog, int templateId) {
  if (templateId != kCurveTrackTemplate) return;
  gSeen.doAllTicked = IsDlgButtonChecked(dialog, kCtDoAll);
  gSeen.doAllEnabled = IsWindowEnabled(GetDlgItem(dialog, kCtDoAll)) ? 1 : 0;
  gSeen.spinnerEnabled = IsWindowEnabled(GetDlgItem(dialog, kCtFilterSize)) ? 1 : 0;
  SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
}

// Sets Filter Size to 7.5, ticks Continuous Update, then ends as told.
UINT gEndWith = WM_CLOSE;
// Makes the same edits for both endings, so the way the dialog closes is the only difference. Any
// gEndWith other than WM_CLOSE ends with IDCANCEL.
void SetAndEnd(HWND dialog, int templateId) {
  if (templateId != kCurveTrackTemplate) return;
  if (Spinner* sp = SpinnerOf(GetDlgItem(dialog, kCtFilterSize))) SpinnerSetValue(sp, 7.5);
  CheckDlgButton(dialog, kCtContinuous, 1);
  if (gEndWith == WM_CLOSE) SendMessage(dialog, WM_CLOSE, 0, 0);
  else SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
}

// Standard dialog handling turns WM_CLOSE into IDCANCEL, so the close box can store settings only
// because the dialog treats WM_CLOSE separately. Falling back to the standard handling would lose
// them.
TEST_F(FlexPanelTest, CancelStoresNothingAndTheCloseBoxStoresTheSettings) {
  SelectCurve();
  Quiet([&] { qi.SetDouble(3.0, A_CURVE, curve, CurveF::FilterSize); });
  TheCurveTrackParams().continuous = 0;
  DialogDriveHook previous = SetDialogDriveHook(SetAndEnd);
  // Cancel goes first, while the stored values are still 3.0 and 0. After the close box has stored
  // 7.5 and 1, a cancel that wrongly stored them would go unnoticed.
  gEndWith = WM_COMMAND;
  Command(kFxTrackAll);
  EXPECT_EQ(qi.GetDouble(A_CURVE, curve, CurveF::FilterSize), 3.0);
  EXPECT_EQ(TheCurveTrackParams().continuous, 0);
  gEndWith = WM_CLOSE;
  Command(kFxTrackAll);
  SetDialogDriveHook(previous);
  EXPECT_EQ(qi.GetDouble(A_CURVE, curve, CurveF::FilterSize), 7.5);
  EXPECT_EQ(TheCurveTrackParams().continuous, 1);
  EXPECT_EQ(LastStep(), "Curve tracking control");
}

// No curve is selected here, so the dialog has nothing to restrict itself to: Do All is ticked and
// cannot be unticked, and the filter size, which is stored on a curve, is disabled.
TEST_F(FlexPanelTest, WithoutACurveTrackingDoesAllCurves) {
  gSeen = SeenDialog();
  DialogDriveHook previous = SetDialogDriveHook(LookAndClose);
  Command(1476);
  SetDialogDriveHook(previous);
  EXPECT_EQ(gSeen.doAllTicked, 1);
  EXPECT_EQ(gSeen.doAllEnabled, 0);
  EXPECT_EQ(gSeen.spinnerEnabled, 0);
  EXPECT_EQ(TheCurveTrackParams().dialog, nullptr);
}

// Go starts the worker; Cancel, pressed once the worker has keyed a frame,
// only asks it to stop: the dialog ends when the worker says it is done,
// and what it keyed is one undo step.
int gSuspendedWhileRunning = -1, gHoldingWhileRunning = -1;
QilI* gScene = nullptr;
// Runs on the thread that owns the dialog. The IDOK message returns while the worker is running,
// so the suspension and the hold can be sampled straight afterwards.
void GoThenCancel(HWND dialog, int templateId) {
  if (templateId != kCurveTrackTemplate) return;
  SendMessage(dialog, WM_COMMAND, IDOK, 0);
  gSuspendedWhileRunning = gScene->viewSuspended.load();
  gHoldingWhileRunning = gScene->holding;
  CurveTrackParams& p = TheCurveTrackParams();
  // The wait ends on the first progress, when the worker stops, or after 20 seconds, so a stuck
  // worker cannot keep this loop going for ever.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (p.progress.load() <= 0 && p.running.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(FlexPanelTest, ACancelledTrackingRunKeepsItsKeysInOneStep) {
  InstallShotImages(kShotImagesOfShots);
  Quiet([&] {
    // Entry 0 of the enable list switches the curve on from frame 0, so it is enabled over the
    // whole range to be tracked.
    const uint32_t all = 0xFFFFFFFFu, on = MakeEnable(0, true);
    qi.NewList(DT_ENABLE, &all, 4, A_CURVE, curve, CurveF::Enables);
    qi.Set(DT_ENABLE, &on, 4, A_CURVE, curve, CurveF::Enables, 0);
    qi.SetInt(0, A_CURVE, curve, CurveF::SearchWidth);  // every point keyed where it lies
    for (int k = 0; k < 3; ++k) {
      qi.InsertCurvePoint(curve, 0, k);
      // The three points are keyed on frame 0 alone, at y = -0.5, 0 and 0.5. Keys on later frames
      // can therefore come only from the run.
      qi.SetCurvePoint(curve, k, 0, 0.16, -0.5 + 0.5 * k, true);
    }
  });
  SelectCurve();
  const int steps = qi.undoable.Count();
  gScene = &qi;
  DialogDriveHook previous = SetDialogDriveHook(GoThenCancel);
  Command(kFxTrackAll);
  SetDialogDriveHook(previous);
  EXPECT_EQ(gSuspendedWhileRunning, 1) << "the views keep off the scene while the worker writes";
  EXPECT_NE(gHoldingWhileRunning, 0) << "the open hold keeps auto-save away";
  EXPECT_EQ(qi.viewSuspended.load(), 0) << "the views draw the scene again";
  EXPECT_EQ(TheCurveTrackParams().running.load(), 0);
  EXPECT_EQ(TheCurveTrackParams().dialog, nullptr);
  // An assertion, because the Undo below would take back some other step if the run had not made
  // exactly one.
  ASSERT_EQ(qi.undoable.Count(), steps + 1);
  EXPECT_EQ(LastStep(), "Curve tracking control");
  // One undo must clear the run's keys from frames 1 to 40, however far the worker got before it
  // stopped.
  qi.Undo(0);
  for (int f = 1; f <= 40; ++f) EXPECT_FALSE(qi.IsCurveKeyed(curve, -1, f)) << f;
}

// The pick mode is set directly, as the Start Pt button would leave it. An unsuitable pick keeps
// the mode on so that the user can try again, while a seed point gives its position and ends it.
TEST_F(FlexPanelTest, APickedPointBecomesTheStartPointAndEndsThePick) {
  SelectCurve();
  Quiet([&] {
    qi.InsertSeedPoint(flex, 0);
    qi.SetSeedPoint(flex, 0, Vector{1, 2, 3});
  });
  TheFlexPanelState().pickMode = -2;
  FlexThing whole(&qi, FlexThingCode(flex, kFlexWhole));
  Quiet([&] { SetFlexEndFromPick(&qi, &whole); });
  EXPECT_EQ(TheFlexPanelState().pickMode, -2) << "a whole flex has no position to take";
  FlexThing seed(&qi, FlexThingCode(flex, 0));
  Quiet([&] { SetFlexEndFromPick(&qi, &seed); });
  EXPECT_EQ(TheFlexPanelState().pickMode, 0);
  Vector p{0, 0, 0};
  qi.Get(DT_VECTOR, &p, sizeof p, A_FLEX, flex, FlexF::StartHandle);
  EXPECT_NEAR(p.x, 1, 1e-9);
  EXPECT_NEAR(p.y, 2, 1e-9);
  EXPECT_NEAR(p.z, 3, 1e-9);
}

// Without a curve the tip is a general instruction. With one it follows the flex: a shown start in
// mode 0 prints its position, while a hidden end in mode 1 is described as perpendicular. The
// removal hint appears only for the shown start. A button that is not an end button gets the
// placeholder text.
TEST_F(FlexPanelTest, EndButtonTipsSayWhereThePointsAre) {
  Str tip;
  FlexEndButtonTip(&qi, kFxEndPt, &tip);
  EXPECT_STREQ(tip.Text(), "Click to set flex end point. Button is blue in simple place-on-tracker mode for setup.");
  SelectCurve();
  Quiet([&] {
    qi.SetInt(1, A_FLEX, flex, FlexF::ShowStart);
    qi.SetInt(0, A_FLEX, flex, FlexF::StartMode);
    const Vector p{1, 2.5, -3};
    qi.Set(DT_VECTOR, &p, sizeof p, A_FLEX, flex, FlexF::StartHandle);
    qi.SetInt(0, A_FLEX, flex, FlexF::ShowEnd);
    qi.SetInt(1, A_FLEX, flex, FlexF::EndMode);
  });
  FlexEndButtonTip(&qi, kFxStartPt, &tip);
  EXPECT_STREQ(tip.Text(), "Start point: 1, 2.5, -3 (exact). Button is blue in simple place-on-tracker mode for setup. "
                           "Right-click to remove the start point.");
  FlexEndButtonTip(&qi, kFxEndPt, &tip);
  EXPECT_STREQ(tip.Text(), "End will be perpendicular to the last control point. Button is blue in simple "
                           "place-on-tracker mode for setup.");
  FlexEndButtonTip(&qi, kFxSolve, &tip);
  EXPECT_STREQ(tip.Text(), "tooltip???");
}

std::vector<std::string> gSaid;
// Stands in for the message boxes: it keeps the text, skips a null one, and answers OK so that
// nothing waits for a user.
int RecordAndAnswer(int, const char*, const char* text) {
  if (text) gSaid.push_back(text);
  return IDOK;
}

// The three calls fail in turn on a flex instead of a curve, on nothing at all, and on a proper
// curve with no tracker selected. As none of them changes the scene, the Accept that follows must
// not leave a step.
TEST_F(FlexPanelTest, RoughImportNeedsACurveAndSelectedTrackers) {
  gSaid.clear();
  DialogAnswerHook previous = SetDialogAnswerHook(RecordAndAnswer);
  const int steps = qi.undoable.Count();
  FlexThing notACurve(&qi, FlexThingCode(flex, kFlexWhole));
  CurveThing theCurve(&qi, FlexThingCode(curve, kFlexWhole));
  qi.Begin(QM_BEGIN_TAG);
  RoughCurveImport(&qi, &notACurve);
  RoughCurveImport(&qi, nullptr);
  RoughCurveImport(&qi, &theCurve);
  qi.Accept("Import trackers to curve");
  SetDialogAnswerHook(previous);
  EXPECT_EQ(gSaid, (std::vector<std::string>{"Click on the curve to import to", "Click on the curve to import to",
                                             "Pre-select trackers to import from"}));
  EXPECT_EQ(qi.undoable.Count(), steps);
}

// Placing a new curve in a view of the camera.
class FlexPlaceTest : public FlexPanelTest {
 protected:
  // An image aspect of 1 in a 200 by 200 view puts the centre at pixel (100, 100), with 100 pixels
  // to a unit and y growing downwards. Pixel (150, 80) is therefore (0.5, -0.2).
  void SetUp() override {
    FlexPanelTest::SetUp();
    Quiet([&] { qi.SetDouble(1.0, A_SHOT, 0, ShotF::ImageAspect); });
    view = std::make_unique<CamView>(&qi, nullptr, 0);
    view->clientW = view->clientH = 200;
    view->objRow = cam.row;
    view->shotRow = 0;
    view->UpdateImageGeometry(200, 200);
    SelectCurve();
  }
  // Packs x into the low word and y into the high word, as Windows does for mouse messages. The
  // masks keep a negative x from spilling into y.
  int Mouse(UINT msg, int x, int y) {
    return HandleFlexMouseInView(&qi, view.get(), msg, 0, static_cast<LPARAM>((y & 0xFFFF) << 16 | (x & 0xFFFF)));
  }
  // Moves before pressing, as a real mouse would, so that a point following the mouse is already
  // at the pixel when the click fixes it.
  void Click(int x, int y) {
    Mouse(WM_MOUSEMOVE, x, y);
    Mouse(WM_LBUTTONDOWN, x, y);
    Mouse(WM_LBUTTONUP, x, y);
  }
  std::unique_ptr<CamView> view;
};

// A shown curve on from frame 0 through (-0.5, 0) and (0.5, 0): its points
// at pixels (50, 100) and (150, 100), its body between.
class FlexDragTest : public FlexPlaceTest {
 protected:
  void SetUp() override {
    FlexPlaceTest::SetUp();
    Quiet([&] {
      const uint32_t all = 0xFFFFFFFFu, on = MakeEnable(0, true);
      qi.NewList(DT_ENABLE, &all, 4, A_CURVE, curve, CurveF::Enables);
      qi.Set(DT_ENABLE, &on, 4, A_CURVE, curve, CurveF::Enables, 0);
      qi.SetInt(1, A_CURVE, curve, CurveF::Visible);
      for (int k = 0; k < 2; ++k) {
        qi.InsertCurvePoint(curve, 0, k);
        qi.SetCurvePoint(curve, k, 0, -0.5 + k, 0, true);
      }
    });
    // Selects again because the base SetUp refreshed the panel while the curve still had no
    // points.
    SelectCurve();
    qi.keyAllPoints[1] = 0;
  }
  // One move carries the whole distance, so the threshold for a drag is judged on the full offset
  // at once.
  void Drag(int x0, int y0, int x1, int y1) {
    Mouse(WM_LBUTTONDOWN, x0, y0);
    Mouse(WM_MOUSEMOVE, x1, y1);
    Mouse(WM_LBUTTONUP, x1, y1);
  }
  Point At(int k) { return qi.GetCurvePoint(curve, k, qi.currentFrame); }
};

// At 100 pixels to a unit, dragging from (50, 100) to (60, 110) moves point 0 by 0.1 both ways, to
// (-0.4, 0.1). Grabbing the body at (100, 100) moves both points alike.
TEST_F(FlexDragTest, DragsMovePointsOrTheWholeCurve) {
  struct Case {
    int x0, y0, x1, y1;
    bool keyAll;
    Point p0, p1;  // where the points end
    const char* step;
    bool firstKeyed;  // point 0 keyed at the frame afterwards
  } cases[] = {
      {50, 100, 52, 102, false, {-0.5, 0}, {0.5, 0}, nullptr, false},  // within 2 pixels: nothing
      {50, 100, 60, 110, false, {-0.4, 0.1}, {0.5, 0}, "Drag curve pt", true},
      {100, 100, 110, 100, false, {-0.4, 0}, {0.6, 0}, "Drag curve", true},
      {150, 100, 150, 80, false, {-0.5, 0}, {0.5, -0.2}, "Drag curve pt", false},
      {150, 100, 150, 80, true, {-0.5, 0}, {0.5, -0.2}, "Drag curve pt", true},
  };
  // The points are keyed on frame 0 only, so a key on frame 5 must come from the drag. Dragging
  // point 1 leaves point 0 without one unless all points are being keyed.
  qi.currentFrame = 5;
  for (const Case& c : cases) {
    SelectCurve();
    qi.keyAllPoints[1] = c.keyAll ? 1 : 0;
    Drag(c.x0, c.y0, c.x1, c.y1);
    qi.keyAllPoints[1] = 0;
    EXPECT_NEAR(At(0).x, c.p0.x, 1e-6) << c.x1 << "," << c.y1;
    EXPECT_NEAR(At(0).y, c.p0.y, 1e-6) << c.x1 << "," << c.y1;
    EXPECT_NEAR(At(1).x, c.p1.x, 1e-6) << c.x1 << "," << c.y1;
    EXPECT_NEAR(At(1).y, c.p1.y, 1e-6) << c.x1 << "," << c.y1;
    EXPECT_EQ(TheHandEdit().operation, kEditIdle);
    EXPECT_EQ(qi.IsCurveKeyed(curve, 0, 5), c.firstKeyed) << c.x1 << "," << c.y1 << (c.keyAll ? " key all" : "");
    // A case that moved something is undone so that the next starts from -0.5 and 0.5 again. The
    // case without a step must not undo, as that would take back something else.
    if (c.step) {
      EXPECT_EQ(LastStep(), c.step);
      qi.Undo(0);
    }
  }
}

std::vector<int> gAsked;
int RecordTemplateAndAnswer(int templateId, const char*, const char*) {
  gAsked.push_back(templateId);
  return IDOK;
}

// With the rough import armed, a click on the curve's body asks for the
// import's settings and runs it as one step, which disarms it.
TEST_F(FlexDragTest, AClickOnTheCurveRunsTheArmedRoughImport) {
  // Without a selected tracker the import would stop with a message and never reach its settings.
  Quiet([&] { qi.SetSelected(qi.CreateTracker(cam.row), 1); });
  gAsked.clear();
  DialogAnswerHook previous = SetDialogAnswerHook(RecordTemplateAndAnswer);
  TheFlexPanelState().roughArmed = 1;
  // Pixel (100, 100) is halfway between the two points, so the press lands on the body of the
  // curve and not on a point.
  EXPECT_EQ(Mouse(WM_LBUTTONDOWN, 100, 100), 1);
  Mouse(WM_LBUTTONUP, 100, 100);
  SetDialogAnswerHook(previous);
  EXPECT_EQ(gAsked, std::vector<int>{kRoughImportTemplate});
  EXPECT_EQ(LastStep(), "Import trackers to curve");
  EXPECT_EQ(TheFlexPanelState().roughArmed, 0);
  EXPECT_EQ(TheHandEdit().operation, kEditIdle);
}

// The right click comes while the left button is still down. It must put point 0 back from its
// dragged place, drop the open step and leave the edit state idle.
TEST_F(FlexDragTest, ARightClickDuringADragUndoesIt) {
  const int steps = qi.undoable.Count();
  Mouse(WM_LBUTTONDOWN, 50, 100);
  Mouse(WM_MOUSEMOVE, 80, 120);
  EXPECT_EQ(Mouse(WM_RBUTTONDOWN, 80, 120), 1);
  EXPECT_NEAR(At(0).x, -0.5, 1e-6);
  EXPECT_EQ(qi.undoable.Count(), steps);
  EXPECT_EQ(TheHandEdit().operation, kEditIdle);
}

// The first point is keyed on frame 0 as well as on the current frame, while the later points are
// keyed on frame 12 alone.
TEST_F(FlexPlaceTest, PlacingOnFrame12KeysTheFirstPointAtZeroToo) {
  qi.currentFrame = 12;
  const int steps = qi.undoable.Count();
  EXPECT_EQ(Mouse(WM_LBUTTONDOWN, 20, 20), 1) << "placing begins";
  Mouse(WM_LBUTTONUP, 20, 20);  // the first point
  Click(50, 100);
  Click(150, 100);
  // This adds a fourth point that was never clicked. The right click that finishes the curve drops
  // it, which leaves three.
  Mouse(WM_MOUSEMOVE, 180, 40);  // the point following the mouse
  EXPECT_EQ(Mouse(WM_RBUTTONDOWN, 180, 40), 1);
  EXPECT_EQ(qi.undoable.Count(), steps + 1);
  EXPECT_EQ(LastStep(), "Create curve");
  ASSERT_EQ(qi.CurvePointCount(curve), 3) << "three clicks, three points";
  EXPECT_TRUE(qi.IsCurveKeyed(curve, 0, 0));
  EXPECT_TRUE(qi.IsCurveKeyed(curve, 0, 12));
  for (int k : {1, 2}) {
    EXPECT_FALSE(qi.IsCurveKeyed(curve, k, 0)) << k;
    EXPECT_TRUE(qi.IsCurveKeyed(curve, k, 12)) << k;
  }
  // The last point is the click at (150, 100), which is (0.5, 0). Had the following point been
  // kept in its place, this would read (0.8, -0.6).
  const Point p = qi.GetCurvePoint(curve, 2, 12);
  EXPECT_NEAR(p.x, 0.5, 1e-6);
  EXPECT_NEAR(p.y, 0, 1e-6);
}

// A single placed point is not enough for a curve, so the right click removes it together with the
// one following the mouse and leaves no undo step.
TEST_F(FlexPlaceTest, OneClickAndARightClickMakeNoCurve) {
  const int steps = qi.undoable.Count();
  Mouse(WM_LBUTTONDOWN, 20, 20);
  Mouse(WM_LBUTTONUP, 20, 20);  // one point placed
  Mouse(WM_MOUSEMOVE, 120, 60);  // and one following the mouse
  Mouse(WM_RBUTTONDOWN, 120, 60);
  EXPECT_EQ(qi.CurvePointCount(curve), 0);
  EXPECT_EQ(qi.undoable.Count(), steps);
  EXPECT_EQ(TheHandEdit().operation, kEditIdle);
}

}  // namespace
