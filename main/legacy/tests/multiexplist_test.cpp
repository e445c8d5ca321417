// The older multi-export list dialog run modally and driven through its
// controls: exporters added from the picker, an addition typed in the name
// prompt, an entry deleted by its key, and the default list saved and
// brought back.
#include "legacy/multiexplist.h"
#include "legacy/multiexprun.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/globals.h"
#include "legacy/olderresources.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/types/fields.h"
#include "script/tests/scriptrun.h"
#include "script/tmscatalog.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/grouptext.h"
#include "ui/panels/lister.h"
#include "ui/panels/redit.h"

namespace {

// Works the dialog from inside its own modal loop: the fixture's drive hook calls gSteps with the
// dialog's window and then closes it, so ConfigureMultiExportList returns and the test can look at
// the scene, the default list and the undo label. The exporters come from two small scripts that
// SetUp writes and scans. The name prompt, which opens while the steps are still running, goes
// through the same hook and is answered with gTyped. The path rule and the export run are tested
// without the dialog.
std::function<void(HWND)> gSteps;
// Set it before the step that opens the prompt; the hook captures nothing and reads it from here.
std::string gTyped;

class MultiExportListTest : public WindowTest, public PrivateStoreFolders {
 protected:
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
    InstallOlderResources();
    oldApp = AppFolder;
    app = folder.dir + "/app";
    // AppFolder points into app's own buffer, so app must stay unchanged until TearDown puts the
    // old pointer back.
    AppFolder = const_cast<char*>(app.c_str());
    scene = std::make_unique<QilI>(1);
    NewScene(scene.get());
    // Clears the undo history, so that NextUndo reports a change made by the test and not the
    // set-up.
    scene->FlushUndo();
    // The first line carries the extension and title the tests rely on: this exporter is found as
    // "Cam Export" and writes a .txt file. The rest is the script body, which comes out as the
    // exported text.
    folder.Write("app/scripts/a.tms", "//TAMSELX .txt Cam Export\ncamera\n");
    folder.Write("app/scripts/b.tms", "//TAMSELX .ma Maya Export\nmaya\n");
    // Has to follow the writing of the scripts, or FindScriptByTitle would not find them.
    for (int mode = 0; mode < 3; ++mode) ScanScriptFolders(scene.get(), mode);
    oldDrive = SetDialogDriveHook([](HWND dlg, int templateId) {
      if (templateId == 154) {
        SetWindowText(GetDlgItem(dlg, 1354), gTyped.c_str());
        SendMessage(dlg, WM_COMMAND, IDOK, 0);
        return;
      }
      if (templateId != kMultiExportListDialog) return;
      if (gSteps) gSteps(dlg);
      // Ends the modal loop once the steps are done; without it the call that opened the dialog
      // would go on waiting.
      SendMessage(dlg, WM_CLOSE, 0, 0);
    });
  }
  void TearDown() override {
    // The steps capture a test's locals by reference, and those are gone by now.
    gSteps = nullptr;
    SetDialogDriveHook(oldDrive);
    ScanScriptFolders(nullptr, 0);
    scene.reset();
    AppFolder = oldApp;
    Leave();
    WindowTest::TearDown();
  }
  // CB_SETCURSEL sends the parent no notification, so the CBN_SELCHANGE a user's choice would
  // cause is sent by hand.
  static void Pick(HWND dlg, int index) {
    SendDlgItemMessage(dlg, kMultiExportPicker, CB_SETCURSEL, index, 0);
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(kMultiExportPicker, CBN_SELCHANGE), 0);
  }
  // Selects first, since the notification carries no index and the dialog has to read the
  // selection from the list.
  static void Entry(HWND dlg, int index, int code) {
    SendDlgItemMessage(dlg, kMultiExportEntries, LB_SETCURSEL, index, 0);
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(kMultiExportEntries, code), 0);
  }
  std::string NextUndo() {
    Str label;
    return scene->DescribeUndo(&label, 0) ? label.Text() : "";
  }
  ScriptFolder folder;
  std::string app;
  char* oldApp = nullptr;
  DialogDriveHook oldDrive = nullptr;
  std::unique_ptr<QilI> scene;
};

// The picks give Cam, Maya, Cam. The double click gives entry 1 the typed addition and the delete
// takes entry 2, the second Cam, so two entries are left.
TEST_F(MultiExportListTest, ExportersAreAddedGivenAnAdditionAndRemoved) {
  const int cam = FindScriptByTitle(ExporterList, "Cam Export");
  const int maya = FindScriptByTitle(ExporterList, "Maya Export");
  ASSERT_GE(cam, 0);
  ASSERT_GE(maya, 0);
  gTyped = "renders/";
  gSteps = [&](HWND dlg) {
    // The hint is last and selected; choosing it adds nothing.
    EXPECT_EQ(ExporterList.Count(), SendDlgItemMessage(dlg, kMultiExportPicker, CB_GETCURSEL, 0, 0));
    Pick(dlg, ExporterList.Count());
    Pick(dlg, cam);
    Pick(dlg, maya);
    Pick(dlg, cam);  // the same exporter twice
    Entry(dlg, 1, LBN_DBLCLK);
    Entry(dlg, 2, kListDeleteNote);
    EXPECT_EQ(2, SendDlgItemMessage(dlg, kMultiExportEntries, LB_GETCOUNT, 0, 0));
  };
  ConfigureMultiExportList(scene.get(), nullptr);
  // An addition is kept in the entry's own text, after the title and "; ".
  EXPECT_EQ((std::vector<std::string>{"Cam Export", "Maya Export; renders/"}), SceneExportList(scene.get()));
  EXPECT_EQ("Remove multi-export", NextUndo());
}

TEST_F(MultiExportListTest, TheDefaultListIsSavedAndAResetBringsItBack) {
  const int cam = FindScriptByTitle(ExporterList, "Cam Export");
  gSteps = [&](HWND dlg) {
    Pick(dlg, cam);
    SendMessage(dlg, WM_COMMAND, kMultiExportSaveDefault, 0);
  };
  // The first run leaves "Cam Export" both in the scene and in the defaults; the second run starts
  // from that state.
  ConfigureMultiExportList(scene.get(), nullptr);
  EXPECT_EQ(std::vector<std::string>{"Cam Export"}, DefaultExportList());
  // An empty default list empties the scene's; undo brings it back.
  SetDefaultExportList({});
  gSteps = [&](HWND dlg) {
    SendMessage(dlg, WM_COMMAND, kMultiExportReset, 0);
    EXPECT_EQ(0, SendDlgItemMessage(dlg, kMultiExportEntries, LB_GETCOUNT, 0, 0));
  };
  ConfigureMultiExportList(scene.get(), nullptr);
  EXPECT_TRUE(SceneExportList(scene.get()).empty());
  EXPECT_EQ("Set exports from prefs", NextUndo());
  // The reset is a single undo step, so undoing once restores the whole list.
  scene->Undo(1);
  EXPECT_EQ(std::vector<std::string>{"Cam Export"}, SceneExportList(scene.get()));
}

TEST(MultiExportAddition, AFolderAdditionTakesTheFolderAndAnyOtherExtendsTheName) {
  const struct {
    const char* addition;
    const char* path;
  } kCases[] = {
      {"", "/out/shot.ma"},
      {"_v2", "/out/shot_v2.ma"},
      {"renders/", "/out/renders/shot.ma"},
      {"renders\\", "/out/renders/shot.ma"},
      {"/abs/", "/abs/shot.ma"},
      {"/", "/out/shot.ma"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.path, ExportPathWithAddition("/out/shot.ma", c.addition)) << c.addition;
  // Without an extension the text goes at the very end.
  EXPECT_EQ("x/plate_a", ExportPathWithAddition("x/plate", "_a"));
}

TEST_F(MultiExportListTest, ExportMultipleRunsEachEntryInOrderWithItsAddition) {
  const std::string out = folder.dir + "/out";
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  // <EXPORTER> becomes the entry's title and the addition is applied to the result: "Maya Export;
  // renders/" gives out/renders/Maya Export.ma.
  TheWFPStore->GetFolderPrefs(WFSRC_USER)->PutStr("Multi-Export Files", (out + "/<EXPORTER>").c_str(), nullptr);
  TheWFPStore->Accept("test");
  scene->Begin(QM_BEGIN_TAG);
  const char* kEntries[] = {"Cam Export", "Nothing; x", "Maya Export; renders/", "Cam Export; _v2"};
  for (int i = 0; i < 4; ++i) {
    // Insert makes the row that SetString then fills; the rising index keeps the entries in the
    // order of kEntries.
    scene->Insert(1, A_SCENE, ScnF::KeptEmpty77, i);
    scene->SetString(kEntries[i], A_SCENE, ScnF::KeptEmpty77, i);
  }
  scene->Accept("test");
  scene->FlushUndo();
  // Three of the four entries run: no exporter is titled "Nothing", and that entry does not stop
  // the ones after it.
  EXPECT_EQ(3, RunMultiExportList(scene.get(), nullptr));
  EXPECT_EQ("camera\n", ScriptFolder::Read(out + "/Cam Export.txt"));
  EXPECT_EQ("maya\n", ScriptFolder::Read(out + "/renders/Maya Export.ma"));
  EXPECT_EQ("camera\n", ScriptFolder::Read(out + "/Cam Export_v2.txt"));
  EXPECT_EQ("Multi-export", NextUndo());
}

}  // namespace
