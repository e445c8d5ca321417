// A script's picks in a camera view: where points are taken, how the pick
// function's answer ends or keeps the pick, undo of a cancelled call, the
// end function's calls, replacement and cancelling, graphic picks and the
// dialog closing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camview/camview.h"
#include "camview/cammouseoverlay.h"
#include "camview/overlaypoints.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/camdrag.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "script/camtamsel.h"
#include "script/dialoggraphics.h"
#include "script/dialogthing.h"
#include "script/listthing.h"
#include "script/exprnodes.h"
#include "script/geomthings.h"
#include "script/stmtnodes.h"
#include "script/tamsel.h"
#include "script/tests/scripttestutil.h"
#include "script/values.h"
#include "ui/analytics.h"

namespace {

// What a script function was called with: each argument's type name and
// components or text.
struct Arg {
  std::string type;
  // Filled through GetComponents() for each non-null argument; for a Point the first two entries
  // are its coordinates.
  double c[12] = {};
  // Set for string arguments only, and empty for other types.
  std::string text;
};
struct Recorded {
  std::string function;
  std::vector<Arg> args;
};

// A script function made in C++: records its calls and answers what `body`
// returns (a new value or null).
class TestFunction : public TmsRef {
public:
  using Body = std::function<TmsRef*(Tamsel*)>;
  // The call list is borrowed, not owned. It must outlive the function and its clones.
  TestFunction(Tamsel* interp, std::vector<Recorded>* calls, std::string name, Body body)
      : TmsRef(interp, 0), calls(calls), name(std::move(name)), body(std::move(body)) {}
  // A clone shares the call list and the body, so calls made through a copy are recorded in the
  // same place.
  TmsRef* Clone() override { return new TestFunction(interp, calls, name, body); }
  // Evaluating to itself makes the global it is assigned to yield something callable.
  // DirectFunction below overrides this to test the other case.
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsFunction; }
  const char* TypeName() override { return "TestFunction"; }
  TmsRef* Call(const char*, Tab<TmsRef*>& args, int) override {
    Recorded call{name, {}};
    for (int i = 0; i < args.Count(); ++i) {
      Arg a;
      // A null argument still gets an entry, with an empty type, so later arguments keep their
      // positions.
      if (TmsRef* v = args[i]) {
        a.type = v->TypeName();
        v->GetComponents(a.c);
        if (v->Kind() == kTmsString) {
          Str t;
          v->ToStr(t);
          a.text = t.Text();
        }
      }
      call.args.push_back(a);
    }
    // Recorded before the body runs, so a body that replaces or cancels the pick finds its own
    // call already listed ahead of the calls it causes.
    calls->push_back(call);
    return body(interp);
  }
  std::vector<Recorded>* calls;
  std::string name;
  Body body;
};

// Opens a real camera view on a scene and starts picks through a dialog, as a script would.
// Mouse() feeds messages to the scene's overlay dispatcher, the overlay calls the named script
// functions, and those are TestFunctions that append to calls. A test then checks calls,
// scene.scriptOverlay (null once no pick is running) and the reports.
class ScriptPickTest : public WindowTest {
 protected:
  ScriptPickTest() : scene(1), interp(&scene, 1) {}
  void SetUp() override {
    WindowTest::SetUp();
    // The preference store is global, so it is created only when no earlier test has done so.
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    NewScene(&scene);
    RegisterCamView();
    wnd = OpenCameraView(&scene);
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(IsCamViewWindow(wnd, &view));
    // A fixed 200 by 100 client area gives the pixel positions in the tests a known meaning. The
    // geometry has to be updated after the size is set, since ClientToNDC() works from it.
    view->clientW = 200, view->clientH = 100;
    view->UpdateImageGeometry(200, 100);
    interp.scriptName = "picker";
    InstallDialogGraphics();
    dialog = Detached(&scene, &interp);
    // The fixture's own reference, given back in TearDown().
    dialog->AddRef();
    // The defaults: "pick" answers 1, which keeps the pick running, and "done" is the end
    // function. Tests assign their own "pick" where the answer matters.
    Script("pick", 1);
    Script("done", 0);
  }
  // Closes the dialog while the view and scene still exist, then drops the fixture's reference.
  // Some tests have closed the dialog already, so Close() must stand a second call. The overlay is
  // removed before its window is destroyed.
  void TearDown() override {
    dialog->Close();
    dialog->Release();
    SetScriptCamOverlay(&scene, nullptr);
    if (IsWindow(wnd)) DestroyWindow(wnd);
    WindowTest::TearDown();
  }
  // A detached dialog; the camera view stands in for its window.
  DialogObjectThing* Detached(QilI* s, Tamsel* in) {
    auto* d = new DialogObjectThing(s, in, "picker", "", 0);
    // A pick is refused unless the dialog is both detached and open, so both the flag and a window
    // are needed here.
    d->detached = 1;
    d->window = wnd;
    return d;
  }
  // A script function that records its call and answers `result`.
  void Script(const std::string& name, double result) {
    // Makes a new number at each call, because a body must hand back a value the caller can free.
    Script(name, [result](Tamsel* in) { return NewDoubleThing(in, 0, result); });
  }
  void Script(const std::string& name, TestFunction::Body body) {
    // Assigning to the global replaces the earlier value, so a test can call Script() again for
    // the same name and the running pick uses the new function.
    interp.GetGlobal(name.c_str())->Assign(new TestFunction(&interp, &calls, name, std::move(body)));
  }
  // A list answer with keyed elements.
  static TmsRef* Answer(Tamsel* in, std::initializer_list<std::pair<const char*, TmsRef*>> items) {
    ListThing* list = NewListThing(in, 0);
    for (auto& [key, value] : items) list->AddKeyed(key, value);
    return list;
  }
  TmsRef* Text(const char* t) { return NewStringThing(&interp, t, 0); }
  TmsRef* Num(double v) { return NewDoubleThing(&interp, 0, v); }
  TmsRef* Pt(const double p[2]) { return NewPointThing(&interp, p, 0); }
  // Calls a dialog method as a script would; the answer is freed.
  static void Method(DialogObjectThing* d, const char* name, std::initializer_list<TmsRef*> args) {
    Tab<TmsRef*> list;
    // The arguments arrive without a reference held for them. Taking one here and releasing it
    // after the call frees those the method did not keep.
    for (TmsRef* a : args) list.Add(a->AddRef());
    TmsHold r(d->Call(name, list, 0));
    for (int i = 0; i < list.Count(); ++i) list[i]->Release();
  }
  void Method(const char* name, std::initializer_list<TmsRef*> args = {}) { Method(dialog, name, args); }
  // The functions go in by name and are looked up when they are called, so a name may be defined
  // after the pick has started.
  void Pick(const char* method) { Method(method, {Text("pick"), Text("done")}); }
  // The frame the script sees.
  double Frame() {
    TmsRef* v = interp.frameVar->Evaluate();
    return v ? v->ToDouble() : -1;
  }
  // Skips the window's message queue and calls the dispatcher directly. The answer is 1 when an
  // overlay took the message and 0 when it did not.
  int Mouse(UINT msg, int x, int y) {
    return DispatchCamMouseOverlays(&scene, wnd, msg, 0, MAKELPARAM(x, y));
  }
  // Expected points go through the view's own conversion, so the tests don't depend on how the
  // image is fitted into the window.
  void Ndc(int x, int y, double out[2]) { view->ClientToNDC(x, y, out); }
  int Count(const std::string& name) const {
    int n = 0;
    for (const Recorded& c : calls) n += c.function == name;
    return n;
  }

  ScriptReports reports;
  // Declared before interp, which takes its address: the scene is constructed first and destroyed
  // after the interpreter.
  QilI scene;
  HWND wnd = nullptr;
  CamView* view = nullptr;
  Tamsel interp;
  DialogObjectThing* dialog = nullptr;
  std::vector<Recorded> calls;
};

// The press, move and release use three different positions, so only the release point (30, 40)
// can satisfy the comparison below. The function is called once for the whole drag.
TEST_F(ScriptPickTest, PointPickReportsTheReleasePoint) {
  Pick("PickPoint");
  EXPECT_EQ(Mouse(WM_LBUTTONDOWN, 10, 10), 1);
  EXPECT_EQ(scene.camDrag.mouseMode, kScriptPickDrag);
  EXPECT_EQ(Mouse(WM_MOUSEMOVE, 20, 20), 1);
  EXPECT_EQ(Mouse(WM_LBUTTONUP, 30, 40), 1);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].args.size(), 2u);
  EXPECT_EQ(calls[0].args[0].type, "QilShot");  // the view's shot
  EXPECT_EQ(calls[0].args[1].type, "Point");
  double want[2];
  Ndc(30, 40, want);
  EXPECT_DOUBLE_EQ(calls[0].args[1].c[0], want[0]);
  EXPECT_DOUBLE_EQ(calls[0].args[1].c[1], want[1]);
  EXPECT_EQ(scene.camDrag.mouseMode, 0);
  EXPECT_NE(scene.scriptOverlay, nullptr);  // 1 keeps picking
  // The script's frame variable must agree with the scene's current frame.
  EXPECT_EQ(Frame(), scene.currentFrame);
  EXPECT_TRUE(reports.boxes.empty());
}

TEST_F(ScriptPickTest, RectangleCornersDoNotDependOnTheDragDirection) {
  Pick("PickRectangle");
  // The same rectangle is dragged from its far corner and then from its near one. The second drag
  // needs no new Pick(), since "pick" answered 1.
  const int drags[2][4] = {{150, 80, 20, 10}, {20, 10, 150, 80}};
  for (const auto& d : drags) {
    Mouse(WM_LBUTTONDOWN, d[0], d[1]);
    Mouse(WM_MOUSEMOVE, d[2], d[3]);
    // The outline has its four corners during the drag and must be gone after the release.
    EXPECT_EQ(scene.camDrag.lassoPts.Count(), 4);
    Mouse(WM_LBUTTONUP, d[2], d[3]);
    EXPECT_EQ(scene.camDrag.lassoPts.Count(), 0);
  }
  ASSERT_EQ(calls.size(), 2u);
  double lo[2], hi[2];
  // In both calls the first corner passed is the one from the smaller client coordinates, (20,
  // 10), and the second the one from (150, 80).
  Ndc(20, 10, lo);
  Ndc(150, 80, hi);
  for (const Recorded& c : calls) {
    ASSERT_EQ(c.args.size(), 3u);
    EXPECT_DOUBLE_EQ(c.args[1].c[0], lo[0]);
    EXPECT_DOUBLE_EQ(c.args[1].c[1], lo[1]);
    EXPECT_DOUBLE_EQ(c.args[2].c[0], hi[0]);
    EXPECT_DOUBLE_EQ(c.args[2].c[1], hi[1]);
  }
}

// An answer of 0 is the script's own decision to stop, so "done" is not called.
TEST_F(ScriptPickTest, ZeroEndsThePickWithoutTheEndFunction) {
  Script("pick", 0);
  Pick("PickPoint");
  Mouse(WM_LBUTTONDOWN, 10, 10);
  Mouse(WM_LBUTTONUP, 10, 10);
  EXPECT_EQ(scene.scriptOverlay, nullptr);
  EXPECT_EQ(Count("pick"), 1);
  EXPECT_EQ(Count("done"), 0);
  // With no overlay left, the press is not taken and goes on to the view.
  EXPECT_EQ(Mouse(WM_LBUTTONDOWN, 10, 10), 0);
}

TEST_F(ScriptPickTest, CancelUndoesTheCallAndRvKeepsPicking) {
  const double before = scene.GetDouble(A_SCENE, ScnF::PerspNear);
  // Changes the scene and then asks for a cancel. The change must be undone, while the separate
  // "rv" of 1 still decides that picking goes on.
  Script("pick", [this, before](Tamsel* in) {
    scene.SetDouble(before + 7, A_SCENE, ScnF::PerspNear);
    return Answer(in, {{"cancel", Num(1)}, {"rv", Num(1)}});
  });
  Pick("PickPoint");
  Mouse(WM_LBUTTONDOWN, 10, 10);
  Mouse(WM_LBUTTONUP, 10, 10);
  EXPECT_EQ(scene.GetDouble(A_SCENE, ScnF::PerspNear), before);
  // Both the scene and the preference store must have their holds closed after the call. One left
  // open would swallow later changes into the same undo step.
  EXPECT_EQ(scene.holding, 0);
  EXPECT_EQ(TheWFPStore->holding, 0);
  EXPECT_NE(scene.scriptOverlay, nullptr);
  EXPECT_TRUE(reports.boxes.empty());
}

TEST_F(ScriptPickTest, AcceptedCallIsOneUndoStepWithItsLabel) {
  Script("pick", [this](Tamsel* in) {
    scene.SetDouble(2.5, A_SCENE, ScnF::PerspNear);
    // The text under "accept" is the undo label. Without an "rv" the list counts as 0, so the
    // change stays but the pick ends.
    return Answer(in, {{"accept", Text("Move the marker")}});
  });
  Pick("PickPoint");
  Mouse(WM_LBUTTONDOWN, 10, 10);
  Mouse(WM_LBUTTONUP, 10, 10);
  EXPECT_EQ(scene.GetDouble(A_SCENE, ScnF::PerspNear), 2.5);
  EXPECT_EQ(scene.holding, 0);
  EXPECT_EQ(scene.scriptOverlay, nullptr);  // no "rv": the result is 0
}

TEST_F(ScriptPickTest, CancelInsideSomeoneElsesHoldIsRefused) {
  // Opens a hold before the pick runs. Cancelling inside it would also throw away whatever the
  // outer caller had done, so the cancel is reported and refused.
  scene.Begin(QM_BEGIN_TAG);
  Script("pick", [this](Tamsel* in) {
    scene.SetDouble(4.5, A_SCENE, ScnF::PerspNear);
    return Answer(in, {{"cancel", Num(1)}, {"rv", Num(1)}});
  });
  Pick("PickPoint");
  Mouse(WM_LBUTTONDOWN, 10, 10);
  Mouse(WM_LBUTTONUP, 10, 10);
  EXPECT_EQ(reports.boxes.size(), 1u);
  EXPECT_EQ(scene.holding, 1);  // the caller's hold stays open, with the change
  EXPECT_EQ(scene.GetDouble(A_SCENE, ScnF::PerspNear), 4.5);
  // Closes the hold this test opened, so that none is left open at TearDown().
  scene.Accept("Outer");
}

TEST_F(ScriptPickTest, RightClickDuringADragEndsOnce) {
  for (const char* method : {"PickPoint", "PickRectangle"}) {
    calls.clear();
    // Each round needs a new pick, because the right click ended the one before.
    Pick(method);
    // Without a drag the right click is not taken and the pick stays alive, as the press that
    // follows shows.
    EXPECT_EQ(Mouse(WM_RBUTTONDOWN, 5, 5), 0) << method;  // no drag yet
    Mouse(WM_LBUTTONDOWN, 10, 10);
    EXPECT_EQ(Mouse(WM_RBUTTONDOWN, 12, 12), 1) << method;
    // During a drag the right click ends the pick through the end function, once, and the pick
    // function is not called.
    EXPECT_EQ(Count("done"), 1) << method;
    EXPECT_EQ(Count("pick"), 0) << method;
    EXPECT_EQ(scene.scriptOverlay, nullptr) << method;
    EXPECT_EQ(scene.camDrag.mouseMode, 0) << method;
    EXPECT_EQ(scene.camDrag.lassoPts.Count(), 0) << method;
  }
}

TEST_F(ScriptPickTest, SecondPickEndsTheFirstAndForeignCancelDoesNothing) {
  Pick("PickPoint");
  Pick("PickRectangle");
  // Starting the second pick ended the first through its end function.
  EXPECT_EQ(Count("done"), 1);
  // A dialog of another interpreter on the same scene. Its PickCancel must leave this
  // interpreter's pick alone.
  Tamsel other(&scene, 1);
  TmsHold otherDialog(Detached(&scene, &other));
  Method(static_cast<DialogObjectThing*>(otherDialog.get()), "PickCancel", {});
  EXPECT_NE(scene.scriptOverlay, nullptr);
  Method("PickCancel");
  EXPECT_EQ(scene.scriptOverlay, nullptr);
  EXPECT_EQ(Count("done"), 1);  // no end call for a cancel
}

TEST_F(ScriptPickTest, UndefinedFunctionReportsAndEnds) {
  // The missing name is accepted here and reported only when the release tries to call it, which
  // also ends the pick.
  Method("PickPoint", {Text("nowhere"), Text("done")});
  Mouse(WM_LBUTTONDOWN, 10, 10);
  Mouse(WM_LBUTTONUP, 10, 10);
  ASSERT_EQ(reports.boxes.size(), 1u);
  EXPECT_NE(reports.boxes[0].find(", Camera view's mouse overlay function is undefined"), std::string::npos);
  EXPECT_EQ(scene.scriptOverlay, nullptr);
}

// A function object defined directly under its name, as built-in functions
// are: it has no value of its own to evaluate to.
class DirectFunction : public TestFunction {
public:
  using TestFunction::TestFunction;
  // With null here, the caller has to fall back to the object found under the name instead of
  // treating the function as undefined.
  TmsRef* Evaluate() override { return nullptr; }
};

TEST_F(ScriptPickTest, BuiltInAndScriptFunctionsAreCalledAfterAnEarlierError) {
  // Define() puts the object itself under the name, unlike Script(), which assigns it as the value
  // of a global.
  interp.Define("direct", new DirectFunction(&interp, &calls, "direct", [](Tamsel* in) {
    return NewDoubleThing(in, 0, 1);
  }));
  Method("PickPoint", {Text("direct"), Text("done")});
  Mouse(WM_LBUTTONDOWN, 10, 10);
  Mouse(WM_LBUTTONUP, 10, 10);
  EXPECT_EQ(Count("direct"), 1);
  EXPECT_NE(scene.scriptOverlay, nullptr);
  // function scripted(shot, p) { picked = 1; return 1; }, after an error
  // that stopped the run's statements.
  TmsRef* params = NewStmtListThing(&interp, 0);
  params->InsertElement(0, NewIdentThing(&interp, "shot", 0));
  params->InsertElement(1, NewIdentThing(&interp, "p", 0));
  TmsRef* body = NewStmtListThing(&interp, 0);
  body->InsertElement(0, NewAssgnOpThing(&interp, interp.GetGlobal("picked"), ':', Num(1), 0));
  body->InsertElement(1, NewCtlFlowThing(&interp, 3, Num(1), 0));
  interp.GetGlobal("scripted")->Assign(NewFunctionDefThing(&interp, params, body, 0));
  // Stands for an error left over from the earlier run. The pick must still run the function's
  // statements, or "picked" would get no value and the answer would not be 1.
  interp.errorCount = 1;
  Method("PickPoint", {Text("scripted"), Text("done")});
  Mouse(WM_LBUTTONDOWN, 10, 10);
  Mouse(WM_LBUTTONUP, 10, 10);
  TmsRef* picked = interp.GetGlobal("picked")->Evaluate();
  ASSERT_NE(picked, nullptr) << "the function's statements ran";
  EXPECT_EQ(picked->ToDouble(), 1);
  EXPECT_NE(scene.scriptOverlay, nullptr) << "it answered 1";
  EXPECT_TRUE(reports.boxes.empty());
}

// The pick function acts on the overlay that is calling it, so that overlay must stay alive until
// the call returns, even when it is no longer the scene's current one.
TEST_F(ScriptPickTest, PickFunctionMayReplaceOrCancelItsOwnOverlay) {
  // Replacing: the running overlay survives its call, then ends with its
  // end function; the new pick stays.
  Script("pick", [this](Tamsel* in) {
    // "pick2" has no function yet. That does no harm, as the new pick gets no release before it is
    // defined below.
    Method("PickRectangle", {Text("pick2"), Text("done")});
    return NewDoubleThing(in, 0, 0);
  });
  Pick("PickPoint");
  Mouse(WM_LBUTTONDOWN, 10, 10);
  Mouse(WM_LBUTTONUP, 10, 10);
  auto* now = dynamic_cast<TamselCamOverlay*>(scene.scriptOverlay);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->kind, kPickRectangle);
  // The answer of 0 alone would not call "done", so this one call comes from the replacement.
  EXPECT_EQ(Count("done"), 1);
  // Cancelling itself and answering 1: gone, without an end call.
  calls.clear();
  // The answer of 1 would normally keep picking, but it must not bring back an overlay that the
  // function has just cancelled.
  Script("pick2", [this](Tamsel* in) {
    Method("PickCancel");
    return NewDoubleThing(in, 0, 1);
  });
  Mouse(WM_LBUTTONDOWN, 10, 10);
  Mouse(WM_LBUTTONUP, 30, 30);
  EXPECT_EQ(scene.scriptOverlay, nullptr);
  EXPECT_EQ(Count("done"), 0);
}

TEST_F(ScriptPickTest, GraphicPickNamesTheLastGroupHit) {
  Method("SetGraphicsOwner", {Text("me")});
  // Both groups get the same horizontal line at y = 50, from x = 10 to 190, so a click near it
  // hits both and the later group has to win.
  double a[2], b[2];
  Ndc(10, 50, a);
  Ndc(190, 50, b);
  Method("AddGroup", {Text("first"), Num(255)});
  Method("AddGroupLine", {Text("first"), Pt(a), Pt(b)});
  Method("AddGroup", {Text("second"), Num(255)});
  Method("AddGroupLine", {Text("second"), Pt(a), Pt(b)});
  Pick("PickGraphic");
  // A miss, 40 pixels from the line, is still taken by the overlay, but the function is not called
  // and the pick goes on.
  EXPECT_EQ(Mouse(WM_LBUTTONDOWN, 100, 10), 1);  // nothing under it
  EXPECT_TRUE(calls.empty());
  // One pixel off the line is near enough to hit. A graphic pick calls its function on the press,
  // without waiting for a release.
  EXPECT_EQ(Mouse(WM_LBUTTONDOWN, 100, 51), 1);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].args.size(), 2u);
  EXPECT_EQ(calls[0].args[1].type, "String");
  EXPECT_EQ(calls[0].args[1].text, "second");
}

TEST_F(ScriptPickTest, EndingByReplacementAndClosingPostTheDeferredRefresh) {
  // The refresh is posted to the scene's main window, so the test needs a real one to count
  // messages on.
  scene.mainWindow = Top();
  Pick("PickPoint");
  Pick("PickPoint");  // ends the first
  RunUntil([] { return CountMessages(WMU_DEFERREDREFRESH) == 1; }, 2000);
  // Closing posts a refresh too but does not call the end function, so "done" stays at the one
  // call from the replacement.
  dialog->Close();
  RunUntil([] { return CountMessages(WMU_DEFERREDREFRESH) == 2; }, 2000);
  EXPECT_EQ(CountMessages(WMU_DEFERREDREFRESH, scene.mainWindow), 2);
  EXPECT_EQ(Count("done"), 1);
  scene.mainWindow = nullptr;
}

// The picks and groups take their own arguments; any other call is a bad
// call that changes nothing, and only DoesGroupExist answers.
TEST_F(ScriptPickTest, PickAndGroupCallsOutsideTheirArgumentsAreBadCalls) {
  Method("SetGraphicsOwner", {Text("me")});
  Method("AddGroup", {Text("kept"), Num(255)});
  ASSERT_TRUE(reports.boxes.empty());
  const double a[2] = {0.1, 0.2};
  // The rows run in order on one dialog and build on each other: "other" is added, cleared and
  // removed again, and "k*" is a pattern that finds "kept". The checks after the loop depend on
  // that sequence.
  const struct {
    const char* method;
    std::vector<TmsRef*> args;
    const char* answer;  // "bad": a bad call; "": nothing
  } kCases[] = {
      {"PickPoint", {Text("pick")}, "bad"},
      {"PickRectangle", {Text("pick"), Text("done"), Text("more")}, "bad"},
      {"PickGraphic", {nullptr, Text("done")}, "bad"},
      {"PickCancel", {Num(1)}, "bad"},
      {"SetGraphicsOwner", {}, "bad"},
      {"AddGroup", {Text("new")}, "bad"},
      {"AddGroupLine", {Text("kept"), Pt(a)}, "bad"},
      {"SetGroupColor", {Text("kept")}, "bad"},
      {"SetGroupOverlayMask", {}, "bad"},
      {"SetGroupOverlayMask", {Text("kept"), Num(3)}, "bad"},
      {"ClearGroup", {}, "bad"},
      {"RemoveGroup", {Text("kept"), Text("kept")}, "bad"},
      {"DoesGroupExist", {}, "bad"},
      {"AddGroup", {Text("other"), Num(7)}, ""},
      {"AddGroupLine", {Text("kept"), Pt(a), Pt(a)}, ""},
      {"SetGroupColor", {Text("k*"), Num(9)}, ""},
      {"SetGroupOverlayMask", {Text("kept")}, ""},
      {"ClearGroup", {Text("other")}, ""},
      {"DoesGroupExist", {Text("k*")}, "1"},
      {"DoesGroupExist", {Text("new")}, "0"},
      {"RemoveGroup", {Text("other")}, ""},
  };
  for (const auto& c : kCases) {
    // Cleared for each row, so the counts below belong to that call alone.
    reports.boxes.clear();
    TheAnalytics.records.clear();
    Tab<TmsRef*> list;
    // A null argument is passed on as null, which is what the PickGraphic row tests.
    for (TmsRef* v : c.args) list.Add(v ? v->AddRef() : nullptr);
    TmsHold answer(dialog->Call(c.method, list, 0));
    for (int i = 0; i < list.Count(); ++i)
      if (list[i]) list[i]->Release();
    const bool bad = std::string(c.answer) == "bad";
    EXPECT_EQ(reports.boxes.size(), bad ? 1u : 0u) << c.method << " " << c.args.size();
    if (bad) {
      // With no report the left side becomes npos, so the check fails without indexing an empty
      // list.
      EXPECT_NE(reports.boxes.empty() ? std::string::npos : reports.boxes[0].find("Bad Dialog member function call"),
                std::string::npos) << c.method;
      ASSERT_EQ(TheAnalytics.records.size(), 1u) << c.method;
      EXPECT_EQ(TheAnalytics.records[0].type, "BadDlgMemberCall");
      EXPECT_EQ(answer.get(), nullptr) << c.method;
      continue;
    }
    Str text;
    if (answer.get()) answer->ToStr(text);
    // No answer at all reads as the empty text, which keeps it apart from DoesGroupExist's "0".
    EXPECT_EQ(answer.get() ? text.Text() : "", std::string(c.answer)) << c.method;
  }
  EXPECT_EQ(scene.scriptOverlay, nullptr) << "a bad pick call starts no pick";
  CamOverlayPoints* groups = GetCamOverlayPoints(&scene);
  ASSERT_EQ(groups->Count(), 1) << "bad calls add and remove nothing";
  EXPECT_STREQ(groups->At(0)->name.Text(), "kept");
  // The pattern "k*" set the colour from 255 to 9; the bad SetGroupColor call before it changed
  // nothing.
  EXPECT_EQ(groups->At(0)->colour, 9u);
  // Two coordinates for each of two points. The bad AddGroupLine with one point added none, and
  // clearing "other" did not touch this group.
  EXPECT_EQ(groups->At(0)->points.size(), 4u) << "one line of two points";
}

TEST_F(ScriptPickTest, SceneInterfaceGoesWithoutCallingTheScript) {
  // A scene of the test's own, so it can be destroyed while a pick and a group are still on it.
  auto gone = std::make_unique<QilI>(1);
  NewScene(gone.get());
  TmsHold d(Detached(gone.get(), &interp));
  auto* dlg = static_cast<DialogObjectThing*>(d.get());
  Method(dlg, "PickPoint", {Text("pick"), Text("done")});
  Method(dlg, "AddGroup", {Text("g"), Num(1)});
  ASSERT_NE(gone->scriptOverlay, nullptr);
  // The dialog outlives its scene here and is released at the end of the test, so it must not
  // reach for the scene after this.
  gone.reset();
  EXPECT_EQ(Count("done"), 0);
}

TEST_F(ScriptPickTest, ClosingTheDialogDropsItsGroupsAndPickSilently) {
  Method("SetGraphicsOwner", {Text("me")});
  Method("SetGraphicsOwner", {Text("")});  // empty text keeps the owner
  Method("AddGroup", {Text("g"), Num(1)});
  // Another owner's group with the same name. Closing must drop groups by owner and not by name,
  // or this one would go as well.
  GetCamOverlayPoints(&scene)->Add("someone", "g", 2);
  Pick("PickPoint");
  dialog->Close();
  EXPECT_EQ(scene.scriptOverlay, nullptr);
  EXPECT_EQ(Count("done"), 0);
  EXPECT_EQ(scene.overlayPoints->Count(), 1);
  EXPECT_STREQ(scene.overlayPoints->At(0)->owner.Text(), "someone");
  // A closed dialog can't start a pick: the call is reported and leaves no overlay.
  Pick("PickPoint");
  ASSERT_EQ(reports.boxes.size(), 1u);
  EXPECT_NE(reports.boxes[0].find(", Dialog must be detached and open to pick"), std::string::npos);
  EXPECT_EQ(scene.scriptOverlay, nullptr);
}

}  // namespace
