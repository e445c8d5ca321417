// Script toolbar files written and read back, the tool catalogue with its
// names, and the Script Bar Manager driven through its buttons with the
// name and file prompts answered by the dialog hooks.
#include "panels/scriptbarmgr.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/globals.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"
#include "script/scripttoolbar.h"
#include "script/tests/scriptrun.h"
#include "script/tmscatalog.h"
#include "testing/testutil.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/grouptext.h"
#include "ui/panels/lister.h"
#include "ui/panels/redit.h"

namespace {

// What the two dialog hooks answer with. Names are used up from the front, and an empty list
// cancels the prompt just as "" does. The file and boxAnswer are not used up: they hold for later
// prompts until a test changes them.
struct Drive {
  std::vector<std::string> names;  // typed into the name prompts in turn; "" cancels
  std::string file;                // chosen in the save prompt; "" cancels
  int boxAnswer = IDOK;
  std::vector<std::string> boxes;
};
Drive gDrive;

// Adds at the end, since the position given is the current item count. The submenu flag is set
// only when there is one. InsertMenuItem only reads the text, so the const_cast is there for the
// field's type alone.
void AppendItem(HMENU menu, int id, const char* text, HMENU sub = nullptr) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_TYPE | (sub ? MIIM_SUBMENU : 0);
  info.fType = MFT_STRING;
  info.wID = static_cast<UINT>(id);
  info.hSubMenu = sub;
  info.dwTypeData = const_cast<char*>(text);
  InsertMenuItem(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
}

// Null when the file cannot be read as a toolbar.
std::unique_ptr<ScriptToolbar> Read(const std::string& path) {
  auto t = std::make_unique<ScriptToolbar>(nullptr);
  return ScriptToolbar::ReadFile(t.get(), path.c_str()) ? std::move(t) : nullptr;
}

// Copies label and command of each button into strings, in toolbar order. The result can be
// compared as a whole and stays valid after the toolbar is gone, so it may be taken from a
// temporary, as in Buttons(*Read(path)).
std::vector<std::pair<std::string, std::string>> Buttons(const ScriptToolbar& t) {
  std::vector<std::pair<std::string, std::string>> out;
  for (int i = 0; i < t.buttons.Count(); ++i) out.emplace_back(t.buttons[i]->label.Text(), t.buttons[i]->command.Text());
  return out;
}

class ScriptBarTest : public WindowTest, public PrivateStoreFolders {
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
    // The answers are global, so they are reset here to keep one test's names and boxes out of the
    // next.
    gDrive = Drive{};
    oldApp = AppFolder;
    // AppFolder points into this string's buffer, so app has to stay a member and must not change
    // until TearDown has put the old folder back.
    app = folder.dir + "/app";
    AppFolder = const_cast<char*>(app.c_str());
    main = CreateWindowEx(0, "QmTest", "main", 0, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    // The catalogue and the Launch test read the commands of this menu, so main needs the
    // program's own one.
    SetMenu(main, LoadMenu(AppInstance, 101));
    scene.mainWindow = main;
    // Answers message boxes only, with the same boxAnswer for each, and notes their text. Prompts
    // that ask for input go to the drive hook below.
    oldAnswer = SetDialogAnswerHook([](int templateId, const char*, const char* text) {
      if (templateId != -1) return kNoAnswer;
      gDrive.boxes.push_back(text ? text : "");
      return gDrive.boxAnswer;
    });
    oldDrive = SetDialogDriveHook([](HWND dlg, int templateId) {
      if (templateId == kSaveFileDialogId) {
        const char* chosen = gDrive.file.c_str();
        if (gDrive.file.empty()) CancelCommonDialog();
        else AcceptFileDialog(&chosen, 1);
        return;
      }
      // Template 154 is the name prompt and 1354 its edit field; any other dialog is left alone.
      if (templateId != 154) return;
      std::string name;
      if (!gDrive.names.empty()) {
        name = gDrive.names.front();
        gDrive.names.erase(gDrive.names.begin());
      }
      if (name.empty()) {
        SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
        return;
      }
      // The text has to be in place before OK is sent, since OK is what makes the prompt take it.
      // It replaces whatever name the prompt proposed.
      SetWindowText(GetDlgItem(dlg, 1354), name.c_str());
      SendMessage(dlg, WM_COMMAND, IDOK, 0);
    });
  }
  // Each window is checked first, because many tests never open the manager. The manager goes
  // before the main window it was created for, and AppFolder is restored before app is destroyed
  // with the fixture.
  void TearDown() override {
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if (IsWindow(main)) DestroyWindow(main);
    SetDialogDriveHook(oldDrive);
    SetDialogAnswerHook(oldAnswer);
    ScanScriptFolders(nullptr, 0);
    AppFolder = oldApp;
    Leave();
    WindowTest::TearDown();
  }
  void Scan() {
    for (int mode = 0; mode < 3; ++mode) ScanScriptFolders(nullptr, mode);
  }
  // The scan comes first so that the manager finds the files a test has just written; files
  // written later are not in its list. A failed ASSERT in here ends Open only, not the test that
  // called it.
  void Open() {
    Scan();
    dlg = CreateScriptToolbarManager(&scene, main);
    ASSERT_NE(dlg, nullptr);
    m = ScriptToolbarManagerOf(dlg);
    ASSERT_NE(m, nullptr);
  }
  void Click(int id, int code = 0) { SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, code), 0); }
  // Rows of the tool box have the same index as the catalogue entries. The selection is only set,
  // without a notification, and a name that is not in the catalogue leaves it as it was.
  void PickCatalogue(const std::string& name) {
    for (size_t i = 0; i < m->catalogue.size(); ++i)
      if (m->catalogue[i].name == name) SendDlgItemMessage(dlg, IDC_SCAR_TUNAME, CB_SETCURSEL, i, 0);
  }
  // The list's own selection does not tell the manager, so LBN_SELCHANGE follows it.
  void PickButton(int index) {
    SendDlgItemMessage(dlg, IDC_SCAR_TLIST, LB_SETCURSEL, index, 0);
    Click(IDC_SCAR_TLIST, LBN_SELCHANGE);
  }
  // Ids of the commands the main window got, oldest first. The log keeps growing during a test, so
  // a later call also returns the earlier ids.
  std::vector<int> CommandsToMain() {
    std::vector<int> ids;
    for (const Recorded& r : Log())
      if (r.hwnd == main && r.msg == WM_COMMAND) ids.push_back(LOWORD(r.wParam));
    return ids;
  }

  ScriptFolder folder;
  std::string app;
  char* oldApp = nullptr;
  DialogAnswerHook oldAnswer = nullptr;
  DialogDriveHook oldDrive = nullptr;
  QilI scene{1};
  HWND main = nullptr, dlg = nullptr;
  ScriptToolbarManager* m = nullptr;
};

TEST_F(ScriptBarTest, AWrittenToolbarReadsBackEqual) {
  // Covers a toolbar without buttons, commands with menu paths, and spaces that must survive
  // inside the title and at either end of a label or command.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> buttons;
  } kCases[] = {
      {"Empty", {}},
      {"My Tools", {{"Solve", "Track|Solve"}, {"Export", "Filmbox Export"}, {"x", "File|Import|Shot"}}},
      {"Spaces  inside", {{" lead", "trail "}}},
  };
  for (const auto& c : kCases) {
    ScriptToolbar t(nullptr);
    t.title = c.name;
    for (const auto& [label, target] : c.buttons) {
      auto* b = new ToolbarButton;
      b->label = label.c_str();
      b->command = target.c_str();
      t.buttons.Add(b);
    }
    // The old file holds four buttons, more than any case writes, so text left over from it would
    // show up when the file is read back.
    const std::string path = folder.dir + "/bar.tbi";
    // A hand-edited file is replaced whole, its comments with it.
    WriteTextFile(path, "//TOOLBAR Old\n# a comment\n\"a\" \"b\"\n\"c\" \"d\"\n\"e\" \"f\"\n\"g\" \"h\"\n");
    ASSERT_TRUE(WriteScriptToolbar(t, path.c_str(), nullptr)) << c.name;
    auto back = Read(path);
    ASSERT_TRUE(back) << c.name;
    EXPECT_STREQ(c.name, back->title.Text());
    EXPECT_EQ(c.buttons, Buttons(*back)) << c.name;
    EXPECT_EQ(std::string::npos, ReadTextFile(path).find("comment"));
  }
  EXPECT_TRUE(gDrive.boxes.empty());
}

TEST_F(ScriptBarTest, AFailedWriteIsReportedAndLeavesTheOldFileWhole) {
  ScriptToolbar t(nullptr);
  t.title = "New";
  // No folder to write in: reported, nothing made.
  EXPECT_FALSE(WriteScriptToolbar(t, (folder.dir + "/missing/bar.tbi").c_str(), nullptr));
  // The target cannot be replaced (a folder stands there): what is there
  // stays, and no temporary is left beside it.
  const std::string blocked = folder.dir + "/blocked.tbi";
  // A folder with a file in it cannot be replaced by a rename, so the write must fail at its last
  // step.
  mkdir(blocked.c_str(), 0777);
  WriteTextFile(blocked + "/keep", "kept");
  EXPECT_FALSE(WriteScriptToolbar(t, blocked.c_str(), nullptr));
  EXPECT_EQ("kept", ReadTextFile(blocked + "/keep"));
  // Two failed writes, and one box for each.
  EXPECT_EQ(std::vector<std::string>(2, "Error: could not write file. Save elsewhere"), gDrive.boxes);
  // The command exits with 0 only if ls shows nothing except blocked.tbi. That catches a leftover
  // temporary file and also a "missing" folder made on the way.
  EXPECT_EQ(0, std::system(("test -z \"$(ls '" + folder.dir + "' | grep -v '^blocked.tbi$')\"").c_str()));
}

TEST_F(ScriptBarTest, TheCatalogueNamesScriptsByGroupAndMenuCommandsByPath) {
  // Zed is written before Alpha, so the sorted order expected below cannot come from the order of
  // writing.
  folder.Write("app/scripts/b.tms", "//TAMSELX .txt Zed Export\nx\n");
  folder.Write("app/scripts/a.tms", "//TAMSELX .txt Alpha Export\nx\n");
  folder.Write("app/scripts/bar.tbi", "//TOOLBAR Tools\n");
  Scan();
  const std::vector<ToolCatalogueEntry> cat = BuildToolCatalogue(main);
  std::vector<std::string> labels;
  // Menu entries are left out here, because how many there are depends on the menu resource and
  // not on this test.
  for (const auto& e : cat)
    if (e.file != "[menu]") labels.push_back(e.label);
  EXPECT_EQ((std::vector<std::string>{"Bar- Tools", "Exp- Alpha Export", "Exp- Zed Export"}), labels);
  // Points into cat, which is const and lives to the end of the test.
  const ToolCatalogueEntry* shot = nullptr;
  for (const auto& e : cat)
    if (e.name == "File|Import|Shot") shot = &e;
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ("Menu- File|Import|Shot", shot->label);
  EXPECT_EQ("[menu]", shot->file);
  EXPECT_EQ("Import|Shot", DefaultButtonLabel(*shot));
  // Menu entries keep menu order, after the scripts; no "&" or shortcut.
  EXPECT_EQ("[menu]", cat.back().file);
  for (const auto& e : cat) {
    EXPECT_EQ(std::string::npos, e.name.find('&')) << e.name;
    EXPECT_EQ(std::string::npos, e.name.find('\t')) << e.name;
  }
}

TEST(ScriptBarLabels, TheDefaultLabelDropsTheTopMenuOnly) {
  // Everything up to the first "|" is dropped and later bars stay. A name without a bar is kept
  // whole, and an empty top part still counts as one, so "|lead" gives "lead".
  const struct {
    const char* name;
    const char* label;
  } kCases[] = {
      {"View|Show Object Paths|Show all paths", "Show Object Paths|Show all paths"},
      {"My Tool", "My Tool"},
      {"|lead", "lead"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.label, DefaultButtonLabel({c.name, "", ""})) << c.name;
}

TEST_F(ScriptBarTest, AMenuCommandIsFoundByItsRawTextAfterStars) {
  HMENU bar = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendItem(sub, 51200, "**Tools");
  AppendItem(sub, 51201, "&Other");
  AppendItem(bar, 0, "Bars", sub);
  // Leading stars are skipped, but the rest must match exactly: "&Other" is found and "Other" is
  // not, nor is "tools" in lower case. "Bars" only opens a submenu, so it is no command and gives
  // -1.
  const struct {
    const char* text;
    int id;
  } kCases[] = {{"Tools", 51200}, {"&Other", 51201}, {"Other", -1}, {"tools", -1}, {"Bars", -1}};
  for (const auto& c : kCases) EXPECT_EQ(c.id, FindMenuCommandByText(bar, c.text)) << c.text;
  // Destroying a menu also destroys the submenus attached to it, so sub needs no call of its own.
  DestroyMenu(bar);
}

TEST_F(ScriptBarTest, WithoutToolbarsOnlyNewActsAndACancelledFilePromptWritesNothing) {
  Open();
  // With no toolbar selected, each of these must return without a box, a prompt or a command to
  // the main window.
  for (int id : {IDC_SCAR_SCSAVEAS, IDC_SCAR_SCDELETE, IDC_SCAR_SCCHGNAME, IDC_SCAR_TUP, IDC_SCAR_TDOWN,
                 IDC_SCAR_TREMOVE, IDC_SCAR_TADD, IDC_SCAR_LAUNCH, IDC_SCAR_FIND})
    Click(id);
  EXPECT_TRUE(gDrive.boxes.empty());
  EXPECT_TRUE(CommandsToMain().empty());
  // The name is given but gDrive.file is still empty, so the save prompt is cancelled and the
  // toolbar must not be listed.
  gDrive.names = {"Fresh"};
  Click(IDC_SCAR_SCNEW);
  EXPECT_TRUE(m->toolbars.empty());
  // Then with a file: made, written, selected, and the scripts rescanned.
  gDrive.names = {"Fresh"};
  gDrive.file = folder.dir + "/fresh.tbi";
  Click(IDC_SCAR_SCNEW);
  ASSERT_EQ(1u, m->toolbars.size());
  EXPECT_EQ(0, m->selectedToolbar);
  EXPECT_EQ("//TOOLBAR Fresh\n", ReadTextFile(gDrive.file));
  // The cancelled attempt sent nothing, so the one rescan command comes from the toolbar that was
  // written.
  EXPECT_EQ(std::vector<int>{40149}, CommandsToMain());
}

TEST_F(ScriptBarTest, ButtonsAreAddedMovedRenamedAndRemovedInTheFile) {
  const std::string path = folder.Write("app/scripts/tools.tbi", "//TOOLBAR Tools\n\"One\" \"File|Import|Shot\"\n");
  Open();
  ASSERT_EQ(1u, m->toolbars.size());
  // Add proposes the label without the top menu.
  PickCatalogue("View|Show Object Paths|Show all paths");
  gDrive.names = {"Show Object Paths|Show all paths"};
  // Takes the tool chosen in PickCatalogue and puts the new button after the last one, at index 1.
  // The file is written at once, without a separate save.
  Click(IDC_SCAR_TADD);
  EXPECT_EQ(1, m->selectedButton);
  EXPECT_EQ("//TOOLBAR Tools\n\"One\" \"File|Import|Shot\"\n"
            "\"Show Object Paths|Show all paths\" \"View|Show Object Paths|Show all paths\"\n",
            ReadTextFile(path));
  // Move Down on the last does nothing; Move Up follows the button.
  Click(IDC_SCAR_TDOWN);
  EXPECT_EQ(1, m->selectedButton);
  // The first Up swaps the two buttons and the selection goes along from 1 to 0. The second finds
  // the button at the top already and changes nothing.
  Click(IDC_SCAR_TUP);
  EXPECT_EQ(0, m->selectedButton);
  Click(IDC_SCAR_TUP);
  EXPECT_EQ(0, m->selectedButton);
  auto back = Read(path);
  ASSERT_TRUE(back);
  EXPECT_EQ("View|Show Object Paths|Show all paths", Buttons(*back)[0].second);
  // Selecting a button shows its catalogue entry.
  PickButton(1);
  // After the move, button 1 is "One" with its menu command, so the file field shows the "[menu]"
  // mark.
  char shown[64] = {};
  GetDlgItemText(dlg, IDC_SCAR_TFNAME, shown, sizeof shown);
  EXPECT_STREQ("[menu]", shown);
  // A double-click renames it; Remove takes it away.
  gDrive.names = {"Shot!"};
  // Acts on the button selected above, number 1, and takes "Shot!" from the name prompt.
  Click(IDC_SCAR_TLIST, LBN_DBLCLK);
  EXPECT_EQ("Shot!", Buttons(*Read(path))[1].first);
  Click(IDC_SCAR_TREMOVE);
  // Removing a button leaves none selected, so a further Remove would need a new pick.
  EXPECT_EQ(-1, m->selectedButton);
  EXPECT_EQ(1u, Buttons(*Read(path)).size());
  // Chg. Name renames the toolbar, not its file.
  gDrive.names = {"Renamed"};
  Click(IDC_SCAR_SCCHGNAME);
  EXPECT_STREQ("Renamed", Read(path)->title.Text());
}

TEST_F(ScriptBarTest, SaveAsCopiesTheButtonsUnderTheSuggestedCopyName) {
  folder.Write("app/scripts/tools.tbi", "//TOOLBAR Tools\n\"One\" \"File|Import|Shot\"\n");
  Open();
  gDrive.names = {"Tools Copy"};
  gDrive.file = folder.dir + "/copy.tbi";
  Click(IDC_SCAR_SCSAVEAS);
  // The source toolbar stays in the list at 0, and the copy is added after it and selected.
  ASSERT_EQ(2u, m->toolbars.size());
  EXPECT_EQ(1, m->selectedToolbar);
  auto copy = Read(gDrive.file);
  ASSERT_TRUE(copy);
  EXPECT_STREQ("Tools Copy", copy->title.Text());
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"One", "File|Import|Shot"}}), Buttons(*copy));
}

TEST_F(ScriptBarTest, DeleteRemovesTheFileAndAFailedDeleteKeepsTheEntry) {
  const std::string path = folder.Write("app/scripts/tools.tbi", "//TOOLBAR Tools\n");
  Open();
  // Cancelled: nothing goes.
  gDrive.boxAnswer = IDCANCEL;
  // The question is the first recorded box. Answered with Cancel, it leaves the file alone.
  Click(IDC_SCAR_SCDELETE);
  EXPECT_TRUE(PathExists(path));
  // The file cannot go (a folder now stands in its place): said, and kept.
  gDrive.boxAnswer = IDOK;
  // A folder with something in it takes the file's place, so deleting the path fails whatever
  // rights the test runs with.
  unlink(path.c_str());
  mkdir(path.c_str(), 0777);
  WriteTextFile(path + "/x", "x");
  Click(IDC_SCAR_SCDELETE);
  EXPECT_EQ(1u, m->toolbars.size());
  // The boxes are the cancelled question, the second question and then the failure, which is
  // therefore at index 2.
  ASSERT_EQ(3u, gDrive.boxes.size());
  EXPECT_EQ(0u, gDrive.boxes[2].find("Could not delete"));
  // The folder is cleared away and the file written again, so the same entry, still listed, can
  // now be deleted properly.
  std::system(("rm -rf '" + path + "'").c_str());
  WriteTextFile(path, "//TOOLBAR Tools\n");
  Click(IDC_SCAR_SCDELETE);
  EXPECT_TRUE(m->toolbars.empty());
  EXPECT_FALSE(PathExists(path));
  EXPECT_EQ(-1, m->selectedToolbar);
}

TEST_F(ScriptBarTest, LaunchSendsTheScriptBarsItemOfTheToolbarsName) {
  folder.Write("app/scripts/tools.tbi", "//TOOLBAR Tools\n");
  Open();
  // The script menu is the sixth of the menu bar. The loop below takes the first submenu in it as
  // the list of script bars.
  HMENU script = GetSubMenu(GetMenu(main), 5);
  ASSERT_NE(script, nullptr);
  HMENU bars = nullptr;
  for (int i = 0; !bars && i < GetMenuItemCount(script); ++i) bars = GetSubMenu(script, i);
  ASSERT_NE(bars, nullptr);
  // Adds the item a toolbar named Tools would have, with an id the test can recognise in the log.
  AppendItem(bars, 51207, "Tools");
  Click(IDC_SCAR_LAUNCH);
  EXPECT_EQ(std::vector<int>{51207}, CommandsToMain());
  // Find with no window to show: opened through the menu, then said.
  Click(IDC_SCAR_FIND);
  // Find first sends the same command as Launch, so the log now holds the id twice. The box
  // follows because still no toolbar window has appeared.
  EXPECT_EQ((std::vector<int>{51207, 51207}), CommandsToMain());
  EXPECT_EQ(std::vector<std::string>{"Can't open the toolbar?"}, gDrive.boxes);
}

}  // namespace
