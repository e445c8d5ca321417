// A script's picks in a camera view: where points are taken, how the pick
// function's answer ends or keeps the pick, undo of a cancelled call, the
// end function's calls, replacement and cancelling, graphic picks and the
// dialog closing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camview/camview.h"
#include "camview/cammouseoverlay.h"
#include "camview/overlaypoints.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/fields.h"
#include "scene/master.h"
#include "scene/camdrag.h"
#include "scene/qili.h"
#include "scene/shotimages.h"
#include "script/camtamsel.h"
#include "script/dialogthing_standin.h"
#include "script/tmsref_standin.h"

namespace {

struct Call {
  std::string function;
  std::vector<TmsValue> args;
};

class ScriptPickTest : public WindowTest {
 protected:
  ScriptPickTest() : scene(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    NewScene(&scene);
    RegisterCamView();
    wnd = OpenCameraView(&scene);
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(IsCamViewWindow(wnd, &view));
    view->clientW = 200, view->clientH = 100;
    view->UpdateImageGeometry(200, 100);
    interp.scriptName = "picker";
    dialog = new DialogObjectThing(&scene, &interp, nullptr);
    dialog->AddRef();
    Script("pick", 1);
    Script("done", 0);
  }
  void TearDown() override {
    dialog->Close();
    dialog->Release();
    SetScriptCamOverlay(&scene, nullptr);
    if (IsWindow(wnd)) DestroyWindow(wnd);
    WindowTest::TearDown();
  }
  // A script function that records its call and answers `result`.
  void Script(const std::string& name, double result) {
    interp.functions[name] = [this, name, result](Tamsel*, const std::vector<TmsValue>& args) {
      calls.push_back(Call{name, args});
      return TmsValue::Number(result);
    };
  }
  void Method(const char* name, std::vector<TmsValue> args = {}) {
    TmsValue out;
    ASSERT_TRUE(dialog->Eval(name, args, &out)) << name;
  }
  int Mouse(UINT msg, int x, int y) {
    return DispatchCamMouseOverlays(&scene, wnd, msg, 0, MAKELPARAM(x, y));
  }
  void Ndc(int x, int y, double out[2]) { view->ClientToNDC(x, y, out); }
  int Count(const std::string& name) const {
    int n = 0;
    for (const Call& c : calls) n += c.function == name;
    return n;
  }

  QilI scene;
  HWND wnd = nullptr;
  CamView* view = nullptr;
  Tamsel interp;
  DialogObjectThing* dialog = nullptr;
  std::vector<Call> calls;
};

TEST_F(ScriptPickTest, PointPickReportsTheReleasePoint) {
  Method("PickPoint", {TmsValue::Text("pick"), TmsValue::Text("done")});
  EXPECT_EQ(Mouse(WM_LBUTTONDOWN, 10, 10), 1);
  EXPECT_EQ(scene.camDrag.mouseMode, kScriptPickDrag);
  EXPECT_EQ(Mouse(WM_MOUSEMOVE, 20, 20), 1);
  EXPECT_EQ(Mouse(WM_LBUTTONUP, 30, 40), 1);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].args.size(), 2u);
  EXPECT_EQ(calls[0].args[0].type, TmsValue::kObject);  // the view's shot
  double want[2];
  Ndc(30, 40, want);
  EXPECT_DOUBLE_EQ(calls[0].args[1].point[0], want[0]);
  EXPECT_DOUBLE_EQ(calls[0].args[1].point[1], want[1]);
  EXPECT_EQ(scene.camDrag.mouseMode, 0);
  EXPECT_NE(scene.scriptOverlay, nullptr);  // 1 keeps picking
  EXPECT_EQ(interp.globals["frame"].number, scene.currentFrame);
}

TEST_F(ScriptPickTest, RectangleCornersDoNotDependOnTheDragDirection) {
  Method("PickRectangle", {TmsValue::Text("pick"), TmsValue::Text("done")});
  const int drags[2][4] = {{150, 80, 20, 10}, {20, 10, 150, 80}};
  for (const auto& d : drags) {
    Mouse(WM_LBUTTONDOWN, d[0], d[1]);
    Mouse(WM_MOUSEMOVE, d[2], d[3]);
    EXPECT_EQ(scene.camDrag.lassoPts.Count(), 4);
    Mouse(WM_LBUTTONUP, d[2], d[3]);
    EXPECT_EQ(scene.camDrag.lassoPts.Count(), 0);
  }
  ASSERT_EQ(calls.size(), 2u);
  double lo[2], hi[2];
  Ndc(20, 10, lo);
  Ndc(150, 80, hi);
  for (const Call& c : calls) {
    ASSERT_EQ(c.args.size(), 3u);
    EXPECT_DOUBLE_EQ(c.args[1].point[0], lo[0]);
    EXPECT_DOUBLE_EQ(c.args[1].point[1], lo[1]);
    EXPECT_DOUBLE_EQ(c.args[2].point[0], hi[0]);
    EXPECT_DOUBLE_EQ(c.args[2].point[1], hi[1]);
  }
}

TEST_F(ScriptPickTest, ZeroEndsThePickWithoutTheEndFunction) {
  Script("pick", 0);
  Method("PickPoint", {TmsValue::Text("pick"), TmsValue::Text("done")});
  Mouse(WM_LBUTTONDOWN, 10, 10);
  Mouse(WM_LBUTTONUP, 10, 10);
  EXPECT_EQ(scene.scriptOverlay, nullptr);
  EXPECT_EQ(Count("pick"), 1);
  EXPECT_EQ(Count("done"), 0);
  EXPECT_EQ(Mouse(WM_LBUTTONDOWN, 10, 10), 0);
}

TEST_F(ScriptPickTest, CancelUndoesTheCallAndRvKeepsPicking) {
  const double before = scene.GetDouble(A_SCENE, ScnF::PerspNear);
  interp.functions["pick"] = [this, before](Tamsel*, const std::vector<TmsValue>&) {
    scene.SetDouble(before + 7, A_SCENE, ScnF::PerspNear);
    auto* list = new ListThing;
    list->named = {{"cancel", TmsValue::Number(1)}, {"rv", TmsValue::Number(1)}};
    return TmsValue::Object(list);
  };
  Method("PickPoint", {TmsValue::Text("pick"), TmsValue::Text("done")});
  Mouse(WM_LBUTTONDOWN, 10, 10);
  Mouse(WM_LBUTTONUP, 10, 10);
  EXPECT_EQ(scene.GetDouble(A_SCENE, ScnF::PerspNear), before);
  EXPECT_EQ(scene.holding, 0);
  EXPECT_EQ(TheWFPStore->holding, 0);
  EXPECT_NE(scene.scriptOverlay, nullptr);
  EXPECT_TRUE(interp.errors.empty());
}

TEST_F(ScriptPickTest, AcceptedCallIsOneUndoStepWithItsLabel) {
  interp.functions["pick"] = [this](Tamsel*, const std::vector<TmsValue>&) {
    scene.SetDouble(2.5, A_SCENE, ScnF::PerspNear);
    auto* list = new ListThing;
    list->named = {{"accept", TmsValue::Text("Move the marker")}};
    return TmsValue::Object(list);
  };
  Method("PickPoint", {TmsValue::Text("pick"), TmsValue::Text("done")});
  Mouse(WM_LBUTTONDOWN, 10, 10);
  Mouse(WM_LBUTTONUP, 10, 10);
  EXPECT_EQ(scene.GetDouble(A_SCENE, ScnF::PerspNear), 2.5);
  EXPECT_EQ(scene.holding, 0);
  EXPECT_EQ(scene.scriptOverlay, nullptr);  // no "rv": the result is 0
}

TEST_F(ScriptPickTest, CancelInsideSomeoneElsesHoldIsRefused) {
  scene.Begin(QM_BEGIN_TAG);
  interp.functions["pick"] = [this](Tamsel*, const std::vector<TmsValue>&) {
    scene.SetDouble(4.5, A_SCENE, ScnF::PerspNear);
    auto* list = new ListThing;
    list->named = {{"cancel", TmsValue::Number(1)}, {"rv", TmsValue::Number(1)}};
    return TmsValue::Object(list);
  };
  Method("PickPoint", {TmsValue::Text("pick"), TmsValue::Text("done")});
  Mouse(WM_LBUTTONDOWN, 10, 10);
  Mouse(WM_LBUTTONUP, 10, 10);
  EXPECT_EQ(interp.errors.size(), 1u);
  EXPECT_EQ(scene.holding, 1);  // the caller's hold stays open, with the change
  EXPECT_EQ(scene.GetDouble(A_SCENE, ScnF::PerspNear), 4.5);
  scene.Accept("Outer");
}

TEST_F(ScriptPickTest, RightClickDuringADragEndsOnce) {
  for (const char* method : {"PickPoint", "PickRectangle"}) {
    calls.clear();
    Method(method, {TmsValue::Text("pick"), TmsValue::Text("done")});
    EXPECT_EQ(Mouse(WM_RBUTTONDOWN, 5, 5), 0) << method;  // no drag yet
    Mouse(WM_LBUTTONDOWN, 10, 10);
    EXPECT_EQ(Mouse(WM_RBUTTONDOWN, 12, 12), 1) << method;
    EXPECT_EQ(Count("done"), 1) << method;
    EXPECT_EQ(Count("pick"), 0) << method;
    EXPECT_EQ(scene.scriptOverlay, nullptr) << method;
    EXPECT_EQ(scene.camDrag.mouseMode, 0) << method;
    EXPECT_EQ(scene.camDrag.lassoPts.Count(), 0) << method;
  }
}

TEST_F(ScriptPickTest, SecondPickEndsTheFirstAndForeignCancelDoesNothing) {
  Method("PickPoint", {TmsValue::Text("pick"), TmsValue::Text("done")});
  Method("PickRectangle", {TmsValue::Text("pick"), TmsValue::Text("done")});
  EXPECT_EQ(Count("done"), 1);
  Tamsel other;
  DialogObjectThing otherDialog(&scene, &other, nullptr);
  TmsValue out;
  otherDialog.Eval("PickCancel", {}, &out);
  EXPECT_NE(scene.scriptOverlay, nullptr);
  Method("PickCancel");
  EXPECT_EQ(scene.scriptOverlay, nullptr);
  EXPECT_EQ(Count("done"), 1);  // no end call for a cancel
}

TEST_F(ScriptPickTest, UndefinedFunctionReportsAndEnds) {
  Method("PickPoint", {TmsValue::Text("nowhere"), TmsValue::Text("done")});
  Mouse(WM_LBUTTONDOWN, 10, 10);
  Mouse(WM_LBUTTONUP, 10, 10);
  ASSERT_EQ(interp.errors.size(), 1u);
  EXPECT_EQ(interp.errors[0], "Camera view's mouse overlay function is undefined");
  EXPECT_EQ(scene.scriptOverlay, nullptr);
}

TEST_F(ScriptPickTest, PickFunctionMayReplaceOrCancelItsOwnOverlay) {
  // Replacing: the running overlay survives its call, then ends with its
  // end function; the new pick stays.
  interp.functions["pick"] = [this](Tamsel*, const std::vector<TmsValue>&) {
    Method("PickRectangle", {TmsValue::Text("pick2"), TmsValue::Text("done")});
    return TmsValue::Number(0);
  };
  Method("PickPoint", {TmsValue::Text("pick"), TmsValue::Text("done")});
  Mouse(WM_LBUTTONDOWN, 10, 10);
  Mouse(WM_LBUTTONUP, 10, 10);
  auto* now = dynamic_cast<TamselCamOverlay*>(scene.scriptOverlay);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->kind, kPickRectangle);
  EXPECT_EQ(Count("done"), 1);
  // Cancelling itself and answering 1: gone, without an end call.
  calls.clear();
  interp.functions["pick2"] = [this](Tamsel*, const std::vector<TmsValue>&) {
    Method("PickCancel");
    return TmsValue::Number(1);
  };
  Mouse(WM_LBUTTONDOWN, 10, 10);
  Mouse(WM_LBUTTONUP, 30, 30);
  EXPECT_EQ(scene.scriptOverlay, nullptr);
  EXPECT_EQ(Count("done"), 0);
}

TEST_F(ScriptPickTest, GraphicPickNamesTheLastGroupHit) {
  interp.graphicsOwner = "me";
  double a[2], b[2];
  Ndc(10, 50, a);
  Ndc(190, 50, b);
  Method("AddGroup", {TmsValue::Text("first"), TmsValue::Number(255)});
  Method("AddGroupLine", {TmsValue::Text("first"), TmsValue::Point(a[0], a[1]), TmsValue::Point(b[0], b[1])});
  Method("AddGroup", {TmsValue::Text("second"), TmsValue::Number(255)});
  Method("AddGroupLine", {TmsValue::Text("second"), TmsValue::Point(a[0], a[1]), TmsValue::Point(b[0], b[1])});
  Method("PickGraphic", {TmsValue::Text("pick"), TmsValue::Text("done")});
  EXPECT_EQ(Mouse(WM_LBUTTONDOWN, 100, 10), 1);  // nothing under it
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Mouse(WM_LBUTTONDOWN, 100, 51), 1);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].args.size(), 2u);
  EXPECT_EQ(calls[0].args[1].text, "second");
}

TEST_F(ScriptPickTest, EndingByReplacementAndClosingPostTheDeferredRefresh) {
  scene.mainWindow = Top();
  Method("PickPoint", {TmsValue::Text("pick"), TmsValue::Text("done")});
  Method("PickPoint", {TmsValue::Text("pick"), TmsValue::Text("done")});  // ends the first
  RunUntil([] { return CountMessages(WMU_DEFERREDREFRESH) == 1; }, 2000);
  dialog->Close();
  RunUntil([] { return CountMessages(WMU_DEFERREDREFRESH) == 2; }, 2000);
  EXPECT_EQ(CountMessages(WMU_DEFERREDREFRESH, scene.mainWindow), 2);
  EXPECT_EQ(Count("done"), 1);
  scene.mainWindow = nullptr;
}

TEST_F(ScriptPickTest, SceneInterfaceGoesWithoutCallingTheScript) {
  auto gone = std::make_unique<QilI>(1);
  NewScene(gone.get());
  DialogObjectThing d(gone.get(), &interp, nullptr);
  TmsValue out;
  d.Eval("PickPoint", {TmsValue::Text("pick"), TmsValue::Text("done")}, &out);
  d.Eval("AddGroup", {TmsValue::Text("g"), TmsValue::Number(1)}, &out);
  ASSERT_NE(gone->scriptOverlay, nullptr);
  gone.reset();
  EXPECT_EQ(Count("done"), 0);
}

TEST_F(ScriptPickTest, ClosingTheDialogDropsItsGroupsAndPickSilently) {
  interp.graphicsOwner = "me";
  Method("AddGroup", {TmsValue::Text("g"), TmsValue::Number(1)});
  GetCamOverlayPoints(&scene)->Add("someone", "g", 2);
  Method("PickPoint", {TmsValue::Text("pick"), TmsValue::Text("done")});
  dialog->Close();
  EXPECT_EQ(scene.scriptOverlay, nullptr);
  EXPECT_EQ(Count("done"), 0);
  EXPECT_EQ(scene.overlayPoints->Count(), 1);
  EXPECT_STREQ(scene.overlayPoints->At(0)->owner.Text(), "someone");
  Method("PickPoint", {TmsValue::Text("pick"), TmsValue::Text("done")});
  ASSERT_EQ(interp.errors.size(), 1u);
  EXPECT_EQ(interp.errors[0], "Dialog must be detached and open to pick");
  EXPECT_EQ(scene.scriptOverlay, nullptr);
}

}  // namespace
