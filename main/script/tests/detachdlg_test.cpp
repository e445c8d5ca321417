// A tool's detached dialog: its size, its functions as undo steps of their
// own that a returned list cancels or merges, "ReloadPanel" on a refresh,
// "ClosingDetached" keeping it open, and the window ending the interpreter.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/controls.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "script/dialogthing.h"
#include "script/tests/dialogscene.h"
#include "script/tests/scriptrun.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/viewrefresh.h"

namespace {

// Runs small tool scripts that detach their dialog, then works the open window with messages as a
// user would. RunTool hands back the window and also stores it for Click, ControlText and
// TearDown. Once a dialog is detached its window owns the interpreter, so script functions and
// globals stay alive between clicks. Tests then look at the controls, the undo lists of the scene
// and the store, and the collected error reports. Items get control ids from 1000 up in the order
// the script adds them.
class DetachedDialogTest : public ScriptDialogSceneTest {
protected:
  void TearDown() override {
    // A test may have closed the window already. DestroyWindow sends no WM_CLOSE, so a script
    // whose ClosingDetached refuses can't keep it open. It goes before the base TearDown because
    // its interpreter was built on the fixture's scene.
    if (window && IsWindow(window)) DestroyWindow(window);
    ScriptDialogSceneTest::TearDown();
  }
  // Runs `body` as the tool "Tool" the way the tool runner does; the
  // dialog's window when the script detached one (the window then owns the
  // interpreter), else null.
  HWND RunTool(const std::string& body) {
    // Held by a bare pointer because its owner is known only after the run: the window if the
    // dialog was detached, else this method.
    auto* in = new Tamsel(scene.get(), 0);
    const std::string path = folder.Write("tool.tms", "// tool\n" + body);
    if (!in->OpenScript(path.c_str(), 2) || !in->Parse()) {
      delete in;
      return nullptr;
    }
    in->SetScriptIdentity("Tool", "", "Tools");
    const std::string out = folder.dir + "/out.txt";
    in->output = new Tamsel::Stream{std::fopen(out.c_str(), "w"), TmsCopyText(out.c_str())};
    // Scene and store each get a step around the whole run, accepted under the same label, so what
    // the tool's main body does is one undo step in each.
    scene->Begin(QM_BEGIN_TAG);
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    if (in->program) TmsHold(in->program->Evaluate());
    scene->Accept("Perform tool Tool");
    TheWFPStore->Accept("Perform tool Tool");
    output = ScriptFolder::Read(out);
    // The scripts must keep their dialog in the global d. The type name is checked first, as the
    // static_cast itself checks nothing.
    TmsRef* d = in->GetGlobal("d")->Evaluate();
    HWND w = d && std::strcmp(d->TypeName(), "DialogObject") == 0 ? static_cast<DialogObjectThing*>(d)->window : nullptr;
    // The window handle is read before this point because the interpreter may be deleted here. If
    // it lives on, only its files are closed.
    if (in->keptAlive) {
      in->CloseFiles();
    } else {
      delete in;
    }
    window = w;
    return w;
  }
  // SendMessage returns only after the window has handled the command, so the script function's
  // effects can be checked on the next line.
  void Click(int id) { SendMessage(window, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  std::string Info() {
    Str t;
    scene->GetSceneInfo(&t);
    return t.Text() ? t.Text() : "";
  }
  std::string ControlText(int id) {
    // The zeroed buffer makes a missing control read as "".
    char text[128] = {};
    GetWindowText(GetDlgItem(window, id), text, sizeof text);
    return text;
  }

  ScriptReports reports;
  ScriptFolder folder;
  HWND window = nullptr;
  std::string output;
};

TEST_F(DetachedDialogTest, AnEmptyDetachedDialogHasNoButtonsAndTheScriptReturns) {
  ASSERT_NE(RunTool("d = NewDialog(\"Tool\") d.Detach() \"after\""), nullptr);
  RECT r{};
  GetClientRect(window, &r);
  EXPECT_EQ(r.right - r.left, 526);
  EXPECT_EQ(r.bottom - r.top, 30);
  EXPECT_EQ(GetDlgItem(window, IDOK), nullptr);
  EXPECT_EQ(output, "") << "the script returned after Detach";
  SendMessage(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window)) << "without ClosingDetached the window closes";
}

TEST_F(DetachedDialogTest, AFunctionIsAnUndoStepThatItsListCancelsOrMerges) {
  // Each function fills r before returning it. A set "cancel" undoes the click, a zero one leaves
  // a step per click named tool::function, and "combine" folds both clicks into one step labelled
  // by "accept". The cancelling case must come first: it expects an empty scene info, which the
  // others leave at "2".
  const struct {
    const char* list;
    int steps;  // scene undo steps after two clicks
    const char* label;
  } kCases[] = {
      {"r[\"cancel\"] = 1", 0, ""},
      {"r[\"cancel\"] = 0", 2, "Tool::b"},
      {"r[\"combine\"] = 1 r[\"accept\"] = \"Bump\"", 1, "Bump"},
  };
  for (const auto& c : kCases) {
    scene->FlushUndo();
    const std::string body = std::string("n = 0 function b() n = n + 1 Scene.info = n r = [] ") + c.list +
                             " return r end d = NewDialog(\"Tool\") d.Button(\"b\", \"B\", \"Go\") d.Detach()";
    ASSERT_NE(RunTool(body), nullptr) << c.list;
    // Drops the step left by running the tool, so the count below is of the clicks alone.
    scene->FlushUndo();
    // The store isn't flushed, so its steps are measured against this starting count.
    const int storeSteps = TheWFPStore->undoable.Count();
    Click(1000);
    Click(1000);
    EXPECT_EQ(scene->undoable.Count(), c.steps) << c.list;
    EXPECT_EQ(Info(), c.steps ? "2" : "") << c.list;
    Str label;
    if (c.steps) scene->DescribeUndo(&label, 0);
    EXPECT_STREQ(label.Text() ? label.Text() : "", c.label) << c.list;
    EXPECT_LE(TheWFPStore->undoable.Count(), storeSteps + c.steps) << c.list;
    // RunTool overwrites window on the next round, and TearDown would then destroy only the last
    // one.
    DestroyWindow(window);
  }
  EXPECT_EQ(reports.boxes, std::vector<std::string>{});
}

TEST_F(DetachedDialogTest, ARefreshReloadsThePanelAndClosingCanBeRefused) {
  // The n field has range 0 to 10 and starts at 1; ReloadPanel sets it to 4, which shows that the
  // refresh called it.
  ASSERT_NE(RunTool("keep = 0 function ReloadPanel() d.n = 4 end function ClosingDetached() return keep end\n"
                    "d = NewDialog(\"Tool\") d.Int(\"n\", \"N\", 0, 1, 10) d.Detach()"),
            nullptr);
  EXPECT_EQ(ControlText(1000), "1");
  UpdateAllViews(scene.get(), 0);
  EXPECT_EQ(ControlText(1000), "4");
  SendMessage(window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(IsWindow(window)) << "ClosingDetached answered 0";
  // The tool's own run changed nothing in the scene, so it adds no step to the count either.
  EXPECT_EQ(scene->undoable.Count(), 0) << "neither the refresh nor the refused close is an undo step";
}

// Choices added or reset by a detached dialog's functions show in its open
// list at once, the item's value still chosen.
TEST_F(DetachedDialogTest, ChoicesChangedWhileOpenShowInTheList) {
  ASSERT_NE(RunTool("function more() d.AddChoice(\"c\", \"b\", \"Bee\") end\n"
                    "function none() d.ResetChoices(\"c\") end\n"
                    "d = NewDialog(\"Tool\") d.Choice(\"c\", \"C\", \"a\") d.AddChoice(\"c\", \"a\", \"Ay\")\n"
                    "d.Button(\"more\", \"More\", \"More\") d.Button(\"none\", \"None\", \"None\") d.Detach()"),
            nullptr);
  HWND list = GetDlgItem(window, 1000);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(SendMessage(list, CB_GETCOUNT, 0, 0), 1);
  Click(1001);
  EXPECT_EQ(SendMessage(list, CB_GETCOUNT, 0, 0), 2);
  // Refilling a list box loses its selection unless it is set again, so index 0 shows that the
  // value was looked up anew.
  EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), 0) << "the refilled list keeps the value \"a\" chosen";
  Click(1002);
  EXPECT_EQ(SendMessage(list, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(reports.boxes, std::vector<std::string>{});
}

// "Reset" on an open dialog puts every item back to its default, also one
// the script wrote, and the controls show it.
TEST_F(DetachedDialogTest, ResetWhileOpenRewritesTheControls) {
  ASSERT_NE(RunTool("function back() d.Reset() end\n"
                    "d = NewDialog(\"Tool\") d.Int(\"n\", \"N\", 0, 1, 10) d.String(\"s\", \"S\", \"x\")\n"
                    "d.s = \"set\" d.Button(\"back\", \"Back\", \"Back\") d.Detach()"),
            nullptr);
  EXPECT_EQ(ControlText(1001), "set");
  // Stands for typing: the 5 is only in the control, while "set" was written by the script. Reset
  // has to discard both.
  SetWindowText(GetDlgItem(window, 1000), "5");
  Click(1002);
  EXPECT_EQ(ControlText(1000), "1");
  EXPECT_EQ(ControlText(1001), "x");
  EXPECT_EQ(reports.boxes, std::vector<std::string>{});
}

// "Enable" switches a file field together with its Browse button.
TEST_F(DetachedDialogTest, EnableSwitchesAFileFieldAndItsBrowseButton) {
  ASSERT_NE(RunTool("on = 1 function flip() on = 1 - on d.Enable(\"f\", on) end\n"
                    "d = NewDialog(\"Tool\") d.OpenFile(\"f\", \"F\", \"txt\")\n"
                    "d.Button(\"flip\", \"Flip\", \"Flip\") d.Detach()"),
            nullptr);
  HWND field = GetDlgItem(window, 1000), browse = GetDlgItem(window, 4000);
  ASSERT_NE(browse, nullptr);
  // The script starts with on = 1 and flips it before each call, so the first click disables and
  // the second enables.
  for (const bool enabled : {false, true}) {
    Click(1001);
    EXPECT_EQ(IsWindowEnabled(field) != 0, enabled);
    EXPECT_EQ(IsWindowEnabled(browse) != 0, enabled);
  }
  EXPECT_EQ(reports.boxes, std::vector<std::string>{});
}

TEST_F(DetachedDialogTest, AnUndefinedFunctionIsReported) {
  // A button whose function doesn't exist is no error while the dialog is built; the report comes
  // only with the click.
  ASSERT_NE(RunTool("d = NewDialog(\"Tool\") d.Button(\"go\", \"Go\", \"Go\") d.Detach()"), nullptr);
  Click(1000);
  ASSERT_EQ(reports.boxes.size(), 1u);
  EXPECT_NE(reports.boxes[0].find("Button or radio pushed with undefined function"), std::string::npos);
}

}  // namespace
