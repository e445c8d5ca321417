// The Multi-Export Configuration dialog driven as a person would: adding
// stages for an exporter, typing and tagging the file template, renaming
// and the dialog's own Undo, the enable box and the delete key, and a new
// stage whose settings are cancelled.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/geometry.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/message.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/types/fields.h"
#include "script/filetags.h"
#include "script/dialogs/multiexpdlg.h"
#include "script/multiexport.h"
#include "script/tests/scriptrun.h"
#include "script/tmscatalog.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/grouptext.h"
#include "ui/panels/lister.h"
#include "ui/panels/presetdlg.h"
#include "ui/panels/redit.h"
#include "ui/panels/tooltip.h"

namespace {

// How modal dialogs opened from the dialog are answered: the name dialog
// gets `name` and OK; a script's settings dialog `settings`.
struct Drive {
  // The first fields are answers that a test sets before it triggers a dialog, and file is the
  // path given to the save dialog. The hooks fill in boxes, the text of each message box in order,
  // and fileTitle, the caption of the save dialog.
  std::string name;
  WPARAM settings = IDOK;
  std::vector<std::string> boxes;
  std::string file, fileTitle;
};
// A global, because the hooks capture nothing and could not reach the fixture. SetUp resets it for
// each test.
Drive gDrive;

// Each test works on the real dialog, opened on a fresh scene with two script exporters: one that
// exports at once and one that first shows a settings dialog.
class MultiExportDialogTest : public WindowTest, public PrivateStoreFolders {
protected:
  // The order matters. The store and the control classes must exist before the dialog is created,
  // AppFolder must point at the test's folder before the scripts are scanned, and both hooks must
  // be in place before anything can open a modal dialog.
  void SetUp() override {
    WindowTest::SetUp();
    Enter();
    WFPStore::Create();
    RegisterStandardControls();
    RegisterButt();
    RegisterLister();
    RegisterBoxer();
    RegisterREdit();
    RegisterGroupAndTextControls();
    gDrive = Drive{};
    oldApp = AppFolder;
    app = folder.dir + "/app";
    AppFolder = const_cast<char*>(app.c_str());
    scene = std::make_unique<QilI>(1);
    NewScene(scene.get());
    // Empties the scene's undo list, so the tests start from a history without the steps of
    // building the scene.
    scene->FlushUndo();
    folder.Write("app/scripts/a.tms", "//TAMSELX .txt Cam Export\ncamera\n");
    folder.Write("app/scripts/b.tms", "//TAMSELX .txt Asking Export\n@[ d = NewDialog(\"ask\") d.Show() ]@asked\n");
    for (int mode = 0; mode < 3; ++mode) ScanScriptFolders(scene.get(), mode);
    // Takes message boxes only, which arrive with the template id -1. Dialogs that have a template
    // get no answer here and are handled by the drive hook below.
    oldAnswer = SetDialogAnswerHook([](int templateId, const char*, const char* text) {
      if (templateId != -1) return kNoAnswer;
      gDrive.boxes.push_back(text ? text : "");
      return IDOK;
    });
    oldDrive = SetDialogDriveHook([](HWND dlg, int templateId) {
      if (templateId == 154) {
        SetWindowText(GetDlgItem(dlg, 1354), gDrive.name.c_str());
        SendMessage(dlg, WM_COMMAND, IDOK, 0);
      } else if (templateId == kSaveFileDialogId) {
        gDrive.fileTitle = OpenFileDialogState()->title;
        const char* chosen = gDrive.file.c_str();
        AcceptFileDialog(&chosen, 1);
        return;
      } else if (templateId == kPresetChoiceDialog) {
        // The stages saved before are offered: the first is taken.
        SendDlgItemMessage(dlg, kPresetChoiceList, LB_SETCURSEL, 0, 0);
        SendMessage(dlg, WM_COMMAND, IDOK, 0);
      } else {
        SendMessage(dlg, WM_COMMAND, gDrive.settings, 0);
      }
      // A dialog still running after its command is cancelled, so that an unexpected one can't
      // block the test in its modal loop.
      if (IsDialogRunning(dlg)) EndDialog(dlg, IDCANCEL);
    });
    OpenMultiExportDialog(scene.get());
    dlg = TheMultiExport.dialog;
    ASSERT_NE(dlg, nullptr);
  }
  // OpenMultiExportDialog closes a dialog that is open but would open one that is not, hence the
  // check. Closing comes first, while the scene and the hooks still exist. AppFolder is put back
  // before the string it points into is destroyed with the fixture.
  void TearDown() override {
    if (TheMultiExport.dialog) OpenMultiExportDialog(scene.get());
    TheMultiExport = MultiExportState{};
    SetDialogDriveHook(oldDrive);
    SetDialogAnswerHook(oldAnswer);
    ScanScriptFolders(nullptr, 0);
    scene.reset();
    AppFolder = oldApp;
    Leave();
    WindowTest::TearDown();
  }
  // Packs the id and the code as a control's notification does. SendMessage returns after the
  // dialog has handled it, so results can be checked straight away. The list tests use lParam for
  // the x position of the click.
  void Command(int id, int code = 0, LPARAM lParam = 0) {
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, code), lParam);
  }
  // Picks exporter `index` in the exporter picker.
  void AddStage(int index) {
    // Setting the selection by message sends no CBN_SELCHANGE, so the notification has to be sent
    // separately.
    SendDlgItemMessage(dlg, 2123, CB_SETCURSEL, index, 0);
    Command(2123, CBN_SELCHANGE);
  }
  std::vector<std::string> StageNames() {
    // Gives an empty list both when there are no stages and when the group that holds them does
    // not exist.
    std::vector<std::string> out;
    WFPreset* stages = GetMultiExportStages();
    for (int i = 0; stages && i < stages->ChildCount(); ++i) out.push_back(stages->Child(i)->name.Text());
    return out;
  }
  std::string Template() {
    // Reads the store rather than the edit field, so it shows what was really saved for the
    // current stage. It gives "none" without a stage, a value or a text.
    WFPreset* stage = TheWFPStore->FindByUid(TheMultiExport.currentStage);
    const WFValue* v = stage ? stage->FindValuePtr("Tagged Export File") : nullptr;
    return v && v->Text() ? v->Text() : "none";
  }
  std::string NextUndo() {
    // The label comes from the preset store's history, not the scene's, and is empty when there is
    // nothing to undo.
    Str label;
    return TheWFPStore->DescribeUndo(&label, 0) ? label.Text() : "";
  }
  void Type(const char* text) {
    // Replaces the whole text instead of adding to it, so typing on is imitated by passing ever
    // longer texts. The dialog is then told of the change by message.
    HWND field = GetDlgItem(dlg, 2544);
    REdit::SetText(REditOf(field), text);
    SendMessage(dlg, kREditChanged, 2544, reinterpret_cast<LPARAM>(field));
  }
  int CamExporter() { return FindExporterIndex("Cam Export"); }

  ScriptFolder folder;
  // AppFolder points into this string, so it must not change or go away until TearDown has
  // restored the old pointer.
  std::string app;
  char* oldApp = nullptr;
  std::unique_ptr<QilI> scene;
  // Stale once the dialog has closed. A test that opens it again must fetch the new handle from
  // TheMultiExport.
  HWND dlg = nullptr;
  DialogAnswerHook oldAnswer = nullptr;
  DialogDriveHook oldDrive = nullptr;
};

// Undo and Redo name the preset step they would take, asked as the pop-up
// asks; the pop-up takes each answer for its own and frees it.
TEST_F(MultiExportDialogTest, UndoAndRedoTipsAskedThroughThePopUp) {
  struct Case {
    int id;
    const char* start;
  } cases[] = {{1406, "Undo"}, {1407, "Redo"}};
  for (const Case& c : cases) {
    // Asks twice, because each answer is freed by the one who asked: the second round shows that a
    // fresh text is handed out each time.
    for (int round = 0; round < 2; ++round) {
      MyToolTipInfo* tip = ToolTipInfoOf(GetDlgItem(dlg, c.id));
      ASSERT_NE(tip, nullptr) << c.id;
      Str text;
      tip->GetText(0, &text);
      // Checks only the start of the text, since the name of a step may follow it.
      EXPECT_EQ(std::string(text.Text() ? text.Text() : "").rfind(c.start, 0), 0u) << c.id;
    }
  }
}

TEST_F(MultiExportDialogTest, TheSameExporterTwiceGetsANumberedName) {
  ASSERT_GE(CamExporter(), 0);
  AddStage(CamExporter());
  AddStage(CamExporter());
  EXPECT_EQ(StageNames(), (std::vector<std::string>{"Cam Export", "Cam Export1"}));
  // The prompt stands after the last exporter, so its index equals the number of exporters.
  EXPECT_EQ(SendDlgItemMessage(dlg, 2123, CB_GETCURSEL, 0, 0), ExporterList.Count()) << "back on its prompt";
  EXPECT_EQ(SendDlgItemMessage(dlg, 2122, LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(gDrive.boxes, std::vector<std::string>{});
}

// A cancelled stage must leave nothing behind: neither an entry in the list nor a step in the
// store's or the scene's history. The same exporter answered with OK is then added, which shows
// that the cancel alone made the difference.
TEST_F(MultiExportDialogTest, CancellingTheSettingsOfANewStageLeavesTheListAsItWas) {
  AddStage(CamExporter());
  const int steps = TheWFPStore->undoable.Count();
  const int sceneSteps = scene->undoable.Count();
  gDrive.settings = IDCANCEL;
  AddStage(FindExporterIndex("Asking Export"));
  EXPECT_EQ(StageNames(), std::vector<std::string>{"Cam Export"});
  EXPECT_EQ(TheWFPStore->undoable.Count(), steps);
  EXPECT_EQ(scene->undoable.Count(), sceneSteps);
  EXPECT_EQ(SendDlgItemMessage(dlg, 2122, LB_GETCOUNT, 0, 0), 1);
  gDrive.settings = IDOK;
  AddStage(FindExporterIndex("Asking Export"));
  EXPECT_EQ(StageNames(), (std::vector<std::string>{"Cam Export", "Asking Export"}));
}

// Three changes in a row join into one step. The tag then replaces the remembered selection: with
// 2 to 4 marked in "abcdef", "cd" goes and "ab" and "ef" stay around the tag. The caret ends up
// behind the tag with nothing selected, so a tag of 10 characters would put it at 12.
TEST_F(MultiExportDialogTest, TypingIsOneUndoStepAndATagGoesInAtTheCaret) {
  AddStage(CamExporter());
  const int steps = TheWFPStore->undoable.Count();
  Type("ab");
  Type("abcd");
  Type("abcdef");
  EXPECT_EQ(Template(), "abcdef");
  EXPECT_EQ(TheWFPStore->undoable.Count(), steps + 1);
  EXPECT_EQ(NextUndo(), "Typing in Export filename");
  // The caret the timer remembered: after "ab", "cd" selected.
  TheMultiExport.caretStart = 2;
  TheMultiExport.caretEnd = 4;
  SendDlgItemMessage(dlg, 2546, CB_SETCURSEL, 0, 0);
  Command(2546, CBN_SELCHANGE);
  const std::string tag = kFileNameTags[0].tag;
  EXPECT_EQ(Template(), "ab" + tag + "ef");
  EXPECT_EQ(TheMultiExport.caretStart, 2 + static_cast<int>(tag.size()));
  EXPECT_EQ(TheMultiExport.caretEnd, TheMultiExport.caretStart);
  EXPECT_EQ(NextUndo(), "Add tag to multi-export");
}

// The dialog's Undo and Redo work on the preset store, so the scene's step count has to stay the
// same through the rename.
TEST_F(MultiExportDialogTest, UndoTakesBackARenameAndLeavesTheScenesHistoryAlone) {
  AddStage(CamExporter());
  const int sceneSteps = scene->undoable.Count();
  gDrive.name = "Final";
  Command(2122, LBN_DBLCLK, 10000);  // far right: the name
  EXPECT_EQ(StageNames(), std::vector<std::string>{"Final"});
  EXPECT_EQ(NextUndo(), "Set export pass name");
  Command(1406);
  EXPECT_EQ(StageNames(), std::vector<std::string>{"Cam Export"});
  EXPECT_EQ(scene->undoable.Count(), sceneSteps);
  Command(1407);
  EXPECT_EQ(StageNames(), std::vector<std::string>{"Final"});
}

TEST_F(MultiExportDialogTest, TheBoxTogglesTheStageAndTheDeleteKeyRemovesIt) {
  AddStage(CamExporter());
  WFPreset* stage = TheWFPStore->FindByUid(TheMultiExport.currentStage);
  ASSERT_NE(stage, nullptr);
  Command(2122, LBN_DBLCLK, 1);  // on the box
  // Starts at -1, so a value that was never stored can't be taken for either state of the box.
  int enabled = -1;
  stage->GetInt("Multi-export enabled", &enabled);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(NextUndo(), "Toggle enable of multi-export");
  Command(2122, 30);
  EXPECT_EQ(StageNames(), std::vector<std::string>{});
  // With the last stage gone, 0 stands for no current stage.
  EXPECT_EQ(TheMultiExport.currentStage, 0);
}

// Here lParam is a window handle, not an x position, so the dialog has to find the click from the
// cursor. The name dialog is primed with "Renamed": if the click were placed on the name instead
// of the box, the stage's name would change and the last check would fail.
TEST_F(MultiExportDialogTest, TheListsOwnDoubleClickIsPlacedByTheCursor) {
  AddStage(CamExporter());
  WFPreset* stage = TheWFPStore->FindByUid(TheMultiExport.currentStage);
  ASSERT_NE(stage, nullptr);
  HWND list = GetDlgItem(dlg, 2122);
  POINT onBox{2, 4};
  ClientToScreen(list, &onBox);
  SetCursorPos(onBox.x, onBox.y);
  gDrive.name = "Renamed";
  // As the list sends it: the notification's lParam is the list's window.
  SendMessage(dlg, WM_COMMAND, MAKEWPARAM(2122, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
  int enabled = -1;
  stage->GetInt("Multi-export enabled", &enabled);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(StageNames(), std::vector<std::string>{"Cam Export"});
}

TEST_F(MultiExportDialogTest, OpeningAgainClosesIt) {
  OpenMultiExportDialog(scene.get());
  EXPECT_EQ(TheMultiExport.dialog, nullptr);
  EXPECT_FALSE(IsWindow(dlg));
}

TEST_F(MultiExportDialogTest, StagesCopyBetweenSceneAndUserAndTheTemplateIsKept) {
  AddStage(CamExporter());
  Type("<SHOTNAME>_cam");
  Command(2126);  // Save to User
  EXPECT_EQ(NextUndo(), "Copy to user settings");
  WFPStore* s = TheWFPStore;
  WFPreset* userStages =
      s->FindChild(s->FindChild(s->Source(WFSRC_USER), "Current", "CompletePreset", 1), "Exporters", "Exporters", 1);
  ASSERT_NE(userStages, nullptr);
  // Saving puts one stage under the user source, in Current and then Exporters.
  ASSERT_EQ(userStages->ChildCount(), 1);
  EXPECT_STREQ(userStages->Child(0)->name.Text(), "Cam Export");
  Command(2570);  // Keep File Spec
  EXPECT_EQ(NextUndo(), "Set exporter-specific filespec");
  Str spec;
  GetDefaultExportSpec("Cam Export", &spec);
  EXPECT_STREQ(spec.Text(), "<SHOTNAME>_cam");
  Command(2570, 1);  // the right click clears it
  EXPECT_EQ(NextUndo(), "Clear exporter-specific filespec");
  gDrive.name = "Second";
  Command(2560);  // Duplicate
  EXPECT_EQ(StageNames(), (std::vector<std::string>{"Cam Export", "Second"}));
  // The duplicate becomes the current stage. It is enabled although the box of its source was
  // never toggled.
  WFPreset* copy = TheWFPStore->FindByUid(TheMultiExport.currentStage);
  ASSERT_NE(copy, nullptr);
  int enabled = 0;
  copy->GetInt("Multi-export enabled", &enabled);
  EXPECT_EQ(enabled, 1);
  Command(2122, 30);  // the copy goes
  Command(2125);      // Reset from User: the scene's stages are the user's again
  // The scene already holds Cam Export at this point, so a single entry shows that the user's
  // stages replace the scene's instead of being added to them.
  EXPECT_EQ(StageNames(), std::vector<std::string>{"Cam Export"});
  EXPECT_EQ(NextUndo(), "Copy exports from user settings");
}

// Uses combo box messages, so it suits the override lists but not the stage list 2122, which
// answers the LB_ messages.
std::vector<std::string> Lines(HWND list) {
  std::vector<std::string> out;
  const int n = static_cast<int>(SendMessage(list, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[256] = {};
    SendMessage(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.emplace_back(text);
  }
  return out;
}

std::string TextOf(HWND w) {
  char text[256] = {};
  GetWindowText(w, text, sizeof text);
  return text;
}

TEST_F(MultiExportDialogTest, TheOverrideListsShowTheStageAndAChoiceTogglesIt) {
  EXPECT_EQ(Lines(GetDlgItem(dlg, 2549)), std::vector<std::string>{}) << "no stage, no list";
  AddStage(CamExporter());
  scene->Begin(QM_BEGIN_TAG);
  scene->SetString("Camera01", A_OBJ, 0, ObjF::Name);
  scene->Accept("name");
  Command(2559);  // nothing stored yet: the alert, no box
  EXPECT_EQ(gDrive.boxes, std::vector<std::string>{});
  // The name was set in the scene behind the dialog's back, so the lists have to be refreshed
  // before they can show it.
  RefreshMultiExportDialog(scene.get(), dlg);
  EXPECT_EQ(Lines(GetDlgItem(dlg, 2549)), std::vector<std::string>{"Camera01"});
  SendDlgItemMessage(dlg, 2550, CB_SETCURSEL, 0, 0);
  Command(2550, CBN_SELCHANGE);
  // One choice in list 2550 marks the object in both lists, and the captions count it as 1 not
  // exported and 0 exported.
  EXPECT_EQ(Lines(GetDlgItem(dlg, 2550)), std::vector<std::string>{"\xF0\x9F\x91\x8E Camera01"});
  EXPECT_EQ(Lines(GetDlgItem(dlg, 2549)), std::vector<std::string>{"\xF0\x9F\x91\x8E Camera01"});
  EXPECT_EQ(SendDlgItemMessage(dlg, 2550, CB_GETCURSEL, 0, 0), -1) << "the choice is cleared";
  EXPECT_EQ(TextOf(GetDlgItem(dlg, 2553)), "Not exported: (1 \xF0\x9F\x91\x8E):");
  EXPECT_EQ(TextOf(GetDlgItem(dlg, 2552)), "Exported: (0 \xF0\x9F\x91\x8D):");

  // Applied to the scene as its own step; a name that matches nothing is
  // told in a box.
  WFPreset* stage = TheWFPStore->FindByUid(TheMultiExport.currentStage);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  stage->FindChildByType("ExportableSettings")->PutValue(WFValue::NewDbl("Mesh.Ground", 0));
  TheWFPStore->Accept("more");
  scene->Begin(QM_BEGIN_TAG);
  // The flag is set to 1 first, so that the 0 found afterwards can only come from applying the
  // stage's list.
  scene->SetInt(1, A_OBJ, 0, ObjF::IsExported);
  scene->Accept("flag");
  Command(2559);
  EXPECT_EQ(scene->GetInt(A_OBJ, 0, ObjF::IsExported), 0);
  Str sceneStep;
  scene->DescribeUndo(&sceneStep, 0);
  EXPECT_STREQ(sceneStep.Text(), "Apply exported flags to scene");
  // The one box is for Mesh.Ground. The missing name does not keep the flag of Camera01 from being
  // applied.
  ASSERT_EQ(gDrive.boxes.size(), 1u);
  EXPECT_NE(gDrive.boxes[0].find("Nothing named Mesh.Ground!"), std::string::npos) << gDrive.boxes[0];
  Command(2559, 1);  // the right click empties both lists
  // The entry is back to its bare name, so the object is no longer marked.
  EXPECT_EQ(Lines(GetDlgItem(dlg, 2550)), std::vector<std::string>{"Camera01"});
  EXPECT_EQ(NextUndo(), "Clear exported/not lists");
}

// The drive hook accepts the path held in gDrive.file, and the template becomes exactly that path.
TEST_F(MultiExportDialogTest, BrowseStoresTheChosenFile) {
  AddStage(CamExporter());
  gDrive.file = folder.dir + "/out/cam.txt";
  Command(2128);
  EXPECT_EQ(gDrive.fileTitle, "Select the desired output file name");
  EXPECT_EQ(Template(), gDrive.file);
  EXPECT_EQ(NextUndo(), "Set exporter file");
}

TEST_F(MultiExportDialogTest, ReopeningRestoresThePlaceAndTheCurrentStage) {
  AddStage(CamExporter());
  const int64_t current = TheMultiExport.currentStage;
  SetWindowPos(dlg, nullptr, 123, 77, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The place is read back from the window and compared with the later one, so the test does not
  // rely on the window standing at exactly 123, 77.
  RECT before{};
  GetWindowRect(dlg, &before);
  OpenMultiExportDialog(scene.get());  // closes
  ASSERT_EQ(TheMultiExport.dialog, nullptr);
  OpenMultiExportDialog(scene.get());
  dlg = TheMultiExport.dialog;
  ASSERT_NE(dlg, nullptr);
  RECT after{};
  GetWindowRect(dlg, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(TheMultiExport.currentStage, current);
  // The only stage is also selected again in the list, at index 0.
  EXPECT_EQ(SendDlgItemMessage(dlg, 2122, LB_GETCURSEL, 0, 0), 0);
}

}  // namespace
