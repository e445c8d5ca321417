// Script toolbar files, and the commands their buttons name, looked up when
// they are clicked.
#include "script/scripttoolbar.h"

#include <gtest/gtest.h>

#include "prefs/tests/storetest.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"

#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/menu.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "ui/panels/butt.h"
#include "script/dialogthing.h"
#include "script/tests/scriptrun.h"
#include "script/tmscatalog.h"

namespace {

TEST(ScriptToolbarTest, TheFileGivesATitleAndOneButtonPerEntry) {
  ScriptFolder folder;
  ScriptReports reports;
  // Lines starting with "#", ";" or "/" and empty lines are passed over silently. Other lines need
  // two quoted texts, the first not empty; one that lacks them is reported with its whole text and
  // reading goes on. Blanks before the label, words after the command and a CR at the line end do
  // no harm.
  const std::string path = folder.Write("bar.tbi",
                                        "//TOOLBAR   My Bar\r\n"
                                        "\"Track\" \"Auto Track\"\n"
                                        "   \"Solve\"   \"Solver|Go\"  trailing words\n"
                                        "# \"Hidden\" \"Not a button\"\n"
                                        "; note\n"
                                        "/ slash\n"
                                        "\n"
                                        "\"\" \"empty label\"\n"
                                        "\"only a label\"\n"
                                        "plain words\n"
                                        "\"Same\" \"Auto Track\"\n");
  ScriptToolbar bar(nullptr);
  ASSERT_EQ(ScriptToolbar::ReadFile(&bar, path.c_str()), 1);
  EXPECT_STREQ(bar.title.Text(), "My Bar");
  std::vector<std::string> got;
  for (int i = 0; i < bar.buttons.Count(); ++i)
    got.push_back(std::string(bar.buttons[i]->label.Text()) + "=" + bar.buttons[i]->command.Text());
  // Two entries may name the same command; each becomes a button of its own, in file order.
  EXPECT_EQ(got, (std::vector<std::string>{"Track=Auto Track", "Solve=Solver|Go", "Same=Auto Track"}));
  EXPECT_EQ(reports.boxes, (std::vector<std::string>{"\"\" \"empty label\"", "\"only a label\"", "plain words"}));
}

// A line past 1,023 characters is refused once, by its number: a comment's
// tail never becomes a button, and 100 MB of words give one report.
TEST(ScriptToolbarTest, ALineLongerThanTheBoundIsRefusedOnceAndACommentStaysAComment) {
  ScriptFolder folder;
  ScriptReports reports;
  // 8 + 1,001 + 21 = 1,030 characters, so the quoted words straddle the bound. The line must give
  // neither a button nor a report, although it is too long.
  const std::string hidden = "# a note" + std::string(1001, ' ') + "\"Hidden\" \"Wipe Probe\"";
  std::string words;
  words.reserve(100u << 20);
  while (words.size() < (100u << 20)) words += "words ";
  // Exactly at the bound: 8 characters before the filling, 1,014 of "f" and the closing quote make
  // 1,023. The CR that follows in the file is not counted.
  const std::string fits = "\"Fits\" \"" + std::string(1023 - 9, 'f') + "\"";
  ASSERT_EQ(fits.size(), 1023u);
  const std::string path = folder.Write("long.tbi", "//TOOLBAR Long\n" + hidden + "\n" + words + "\n" + fits +
                                                        "\r\n\"After\" \"Solver|Go\"\n");
  ScriptToolbar bar(nullptr);
  ASSERT_EQ(ScriptToolbar::ReadFile(&bar, path.c_str()), 1);
  std::vector<std::string> got;
  for (int i = 0; i < bar.buttons.Count(); ++i) got.push_back(bar.buttons[i]->label.Text());
  EXPECT_EQ(got, (std::vector<std::string>{"Fits", "After"}));
  EXPECT_EQ(reports.boxes, (std::vector<std::string>{"Line 3 is longer than 1,023 characters"}));
}

// A file of CR-only line ends is its lines; a line holding a NUL is refused
// once, by its number, never read as the text before the NUL.
TEST(ScriptToolbarTest, CrOnlyLineEndsAreLinesAndALineWithANulIsRefused) {
  ScriptFolder folder;
  ScriptReports reports;
  const std::string text = std::string("//TOOLBAR Old\r\"Track\" \"Auto Track\"\r\"Cut\" \"Wipe Probe\"") + '\0' +
                           " \"Tail\"\r\"Solve\" \"Solver|Go\"\r";
  const std::string path = folder.Write("old.tbi", text);
  ScriptToolbar bar(nullptr);
  ASSERT_EQ(ScriptToolbar::ReadFile(&bar, path.c_str()), 1);
  EXPECT_STREQ(bar.title.Text(), "Old");
  std::vector<std::string> got;
  for (int i = 0; i < bar.buttons.Count(); ++i) got.push_back(bar.buttons[i]->label.Text());
  EXPECT_EQ(got, (std::vector<std::string>{"Track", "Solve"}));
  EXPECT_EQ(reports.boxes, (std::vector<std::string>{"Line 3 holds a NUL byte"}));
}

TEST(ScriptToolbarTest, AFileWithoutATitleLineIsUnusable) {
  ScriptFolder folder;
  ScriptReports reports;
  // A title alone makes a usable file. The word must be followed by a blank and a title that is
  // not empty; without them a valid button line further down is not read either.
  const struct {
    const char* text;
    int usable;
  } kCases[] = {
      {"//TOOLBAR Only Title\n", 1}, {"//TOOLBAR \n\"a\" \"b\"\n", 0}, {"//TOOLBARX t\n", 0},
      {"\"a\" \"b\"\n", 0},          {"", 0},
  };
  for (const auto& c : kCases) {
    ScriptToolbar bar(nullptr);
    EXPECT_EQ(ScriptToolbar::ReadFile(&bar, folder.Write("t.tbi", c.text).c_str()), c.usable) << c.text;
    EXPECT_EQ(bar.buttons.Count(), 0) << c.text;
  }
  ScriptToolbar missing(nullptr);
  EXPECT_EQ(ScriptToolbar::ReadFile(&missing, (folder.dir + "/none.tbi").c_str()), 0);
  // An unusable or missing file is told by the return value alone. The one ScriptReports spans the
  // loop, so this covers the cases above too.
  EXPECT_TRUE(reports.boxes.empty());
}

class ToolbarCommandTest : public testing::Test {
protected:
  // The script lists are global, and a scan with no folders empties them. Without it, entries
  // added by one test would be found by the next.
  void TearDown() override { ScanScriptFolders(nullptr, 0); }
  // Appends without sorting, so the order of the calls decides an entry's position and with it its
  // command id.
  static void Add(Tab<ScriptEntry*>& list, const char* title) {
    auto* e = new ScriptEntry;
    e->title = title;
    e->path = (std::string("/scripts/") + title + ".tms").c_str();
    list.Add(e);
  }
};

TEST_F(ToolbarCommandTest, TheCommandIsLookedUpWhereItIsNow) {
  Add(ToolList, "Alpha");
  Add(ToolList, "Beta");
  Add(ExporterList, "Beta");
  Add(ImporterList, "Gamma");
  Add(ToolbarList, "Other Bar");
  Str path, menuPath;
  // An id is the list's base plus the position: Beta is the second tool, so 54000 + 1. The
  // exporter of the same name is not reached. Importers start at 53000 and toolbars at 51200.
  EXPECT_EQ(ResolveToolbarCommand(nullptr, "Beta", &path, &menuPath), 54001) << "tools before exporters";
  EXPECT_STREQ(path.Text(), "/scripts/Beta.tms");
  // Both result pointers may be null when only the id is wanted.
  EXPECT_EQ(ResolveToolbarCommand(nullptr, "Gamma", nullptr, nullptr), 53000);
  EXPECT_EQ(ResolveToolbarCommand(nullptr, "Other Bar", nullptr, nullptr), 51200);
  EXPECT_EQ(ResolveToolbarCommand(nullptr, "beta", nullptr, nullptr), -1) << "titles match exactly";
  // A rescan that puts another tool first: the same button now names the
  // tool's new place, so it still runs the same script.
  ScanScriptFolders(nullptr, 0);
  Add(ToolList, "Aardvark");
  Add(ToolList, "Alpha");
  Add(ToolList, "Beta");
  EXPECT_EQ(ResolveToolbarCommand(nullptr, "Beta", &path, nullptr), 54002);
  EXPECT_STREQ(path.Text(), "/scripts/Beta.tms");
}

TEST_F(ToolbarCommandTest, AClickOnACommandThatNamesNothingSaysSo) {
  ScriptReports reports;
  // The report's text is the command itself, so the user sees which name was not found.
  EXPECT_EQ(RunToolbarCommand(nullptr, "No Such Script"), 0);
  EXPECT_EQ(reports.boxes, std::vector<std::string>{"No Such Script"});
}

TEST_F(ToolbarCommandTest, MenuPathsDropAmpersandsAndShortcuts) {
  HMENU bar = CreatePopupMenu();
  HMENU file = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  // Appends an item by position. The submenu flag is set only when there is a submenu, and the
  // cast is needed because the structure's text pointer is not const, though inserting only reads
  // it.
  auto item = [](HMENU m, const char* text, UINT id, HMENU submenu) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_TYPE | (submenu ? MIIM_SUBMENU : 0);
    info.fType = MFT_STRING;
    info.wID = id;
    info.hSubMenu = submenu;
    info.dwTypeData = const_cast<char*>(text);
    InsertMenuItem(m, GetMenuItemCount(m), TRUE, &info);
  };
  item(sub, "&Deep\tCtrl+D", 40002, nullptr);
  item(file, "E&xport All\tCtrl+E", 40495, nullptr);
  item(file, "Outside", 30000, nullptr);
  item(file, "More", 0, sub);
  item(bar, "&File", 0, file);
  // A path has to start at the top menu and end at a command, not at a submenu, and its parts are
  // compared with the text before the tab. "Outside" is in the menu but its id, 30000, is not
  // accepted as a command, so it gives -1 as well.
  const struct {
    const char* command;
    int id;
  } kCases[] = {
      {"File|Export All", 40495}, {"File|More|Deep", 40002}, {"File|Outside", -1},
      {"Export All", -1},         {"File|More", -1},         {"File|Export All\tCtrl+E", -1},
  };
  for (const auto& c : kCases) EXPECT_EQ(FindMenuCommand(c.command, bar), c.id) << c.command;
  // Each reference made here is dropped: a submenu's item holds its own.
  for (HMENU m : {bar, file, sub}) DestroyMenu(m);
}

class ToolbarWindowTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    RegisterButt();
  }
  // Empties the global lists before the base fixture is taken down, the reverse of the set-up
  // order.
  void TearDown() override {
    ScanScriptFolders(nullptr, 0);
    WindowTest::TearDown();
  }
  // A catalogued tool that the toolbar files below name.
  static void AddTool(const char* title) {
    auto* e = new ScriptEntry;
    e->title = title;
    ToolList.Add(e);
  }
};

TEST_F(ToolbarWindowTest, OneButtonPerCommandThatNamesSomethingAndNoMore) {
  ScriptFolder folder;
  ScriptReports reports;
  AddTool("Tool A");
  QilI scene(1);
  const std::string path = folder.Write("bar.tbi",
                                        "//TOOLBAR Tools\n\"One\" \"Tool A\"\n\"Gone\" \"Missing\"\n"
                                        "bad line\n\"Again\" \"Tool A\"\n");
  HWND bar = Make(OpenScriptToolbar(path.c_str(), &scene, nullptr));
  ASSERT_NE(bar, nullptr);
  // "bad line" comes first although "Missing" stands above it in the file: the whole file is read
  // before the commands are looked up.
  EXPECT_EQ(reports.boxes, (std::vector<std::string>{"bad line", "Missing"}));
  EXPECT_NE(GetDlgItem(bar, kToolbarButtonBase + 0), nullptr);
  EXPECT_EQ(GetDlgItem(bar, kToolbarButtonBase + 1), nullptr) << "a command naming nothing gets no button";
  // Button ids follow the position among the entries read, not among the buttons made. "Gone"
  // leaves a gap at 1, and "bad line" is no entry and takes no number, so "Again" is 2.
  EXPECT_NE(GetDlgItem(bar, kToolbarButtonBase + 2), nullptr);
  EXPECT_EQ(GetDlgItem(bar, IDOK), nullptr) << "the template's OK button goes";
  RECT client{};
  GetClientRect(bar, &client);
  EXPECT_EQ(client.bottom - client.top, 60);

  const std::string empty = folder.Write("empty.tbi", "//TOOLBAR Nothing\n");
  HWND none = Make(OpenScriptToolbar(empty.c_str(), &scene, nullptr));
  ASSERT_NE(none, nullptr);
  GetClientRect(none, &client);
  // A toolbar without buttons still opens, with a client area of no height; only a file that
  // cannot be used gives null.
  EXPECT_EQ(client.bottom - client.top, 0);
  EXPECT_EQ(OpenScriptToolbar((folder.dir + "/none.tbi").c_str(), &scene, nullptr), nullptr);
}

// The toolbar opens as the program's dialogs do: its template adjusted and
// each button in the dialog font.
TEST_F(ToolbarWindowTest, OpeningAsksForTheDialogLookAndFontPerButton) {
  ScriptFolder folder;
  ScriptReports reports;
  AddTool("Tool A");
  QilI scene(1);
  // Static so that the lambdas below reach them without a capture. They outlive the test body,
  // hence the reset before use.
  static std::vector<int> adjusted;
  static int fonts;
  adjusted.clear();
  fonts = 0;
  const ScriptDialogWindowHooks old = TheScriptDialogWindowHooks;
  TheScriptDialogWindowHooks.opened = [](HWND, int templateId) { adjusted.push_back(templateId); };
  TheScriptDialogWindowHooks.controlFont = [] { return ++fonts, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); };
  const std::string path = folder.Write("bar.tbi", "//TOOLBAR Tools\n\"One\" \"Tool A\"\n\"Two\" \"Tool A\"\n");
  HWND bar = Make(OpenScriptToolbar(path.c_str(), &scene, nullptr));
  // Restored before the first assertion, since a failing ASSERT returns at once and would leave
  // the hooks set for later tests.
  TheScriptDialogWindowHooks = old;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(adjusted, std::vector<int>{201});
  // One call for each of the two buttons.
  EXPECT_EQ(fonts, 2);
}

TEST_F(ToolbarWindowTest, AClickRunsTheScriptTheButtonNamesAfterARescan) {
  ScriptFolder folder;
  ScriptReports reports;
  auto add = [](const char* title) {
    auto* e = new ScriptEntry;
    e->title = title;
    ToolList.Add(e);
  };
  add("Tool A");
  QilI scene(1);
  // The window that receives the command when a button is clicked.
  scene.mainWindow = Top();
  const std::string path = folder.Write("bar.tbi", "//TOOLBAR Tools\n\"Run A\" \"Tool A\"\n");
  HWND bar = Make(OpenScriptToolbar(path.c_str(), &scene, nullptr));
  ASSERT_NE(bar, nullptr);
  // A rescan finds a script that sorts before it: the catalogue position
  // the button had when it was made now belongs to another script.
  ScanScriptFolders(nullptr, 0);
  add("Aardvark");
  add("Tool A");
  // Forgets the messages from opening the toolbar, so that the wait below ends only on a new one.
  Log().clear();
  SendMessage(bar, WM_COMMAND, kToolbarButtonBase, 0);
  // Runs the message loop until a command is recorded, up to the time limit, instead of expecting
  // it as soon as SendMessage returns.
  ASSERT_TRUE(RunUntil([] { return CountMessages(WM_COMMAND) > 0; }, 2000));
  std::vector<WPARAM> commands;
  // The click is itself a WM_COMMAND, sent to the toolbar; comparing the window keeps only what
  // reached the main window.
  for (const Recorded& r : Log())
    if (r.msg == WM_COMMAND && r.hwnd == scene.mainWindow) commands.push_back(r.wParam);
  // "Tool A" was at 54000 when the button was made and is at 54001 after the rescan. 54000 here
  // would mean that the button had kept its old id and would run "Aardvark".
  EXPECT_EQ(commands, std::vector<WPARAM>{54001});
  scene.mainWindow = nullptr;
}

TEST_F(ToolbarWindowTest, ButtonsSayWhatTheyRunAndTheWindowKeepsItsPlace) {
  PrivateStoreFolders store;
  // The private folders have to be in place before the store is created, so that the test works on
  // them and not on the user's preferences.
  store.Enter();
  WFPStore::Create();
  static std::vector<std::string> tips;
  tips.clear();
  // Receives the text each button is given as its tip, so it must be set before the toolbar opens.
  ScriptToolbarTipHook = [](HWND, const char* text) { tips.emplace_back(text); };
  ScriptFolder folder;
  auto* e = new ScriptEntry;
  e->title = "Tool A";
  e->path = "/scripts/a.tms";
  // The menu path carries its own trailing "|", and the tip is the path, the title, " --- " and
  // the file joined as they are.
  e->menuPath = "Cleanup|";
  ToolList.Add(e);
  QilI scene(1);
  NewScene(&scene);  // the view states live in the scene's source
  // Two buttons: a placement smaller than 50 pixels is not kept.
  const std::string path = folder.Write("bar.tbi", "//TOOLBAR Tools\n\"One\" \"Tool A\"\n\"Two\" \"Tool A\"\n");
  HWND bar = OpenScriptToolbar(path.c_str(), &scene, nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(tips, (std::vector<std::string>{"Cleanup|Tool A --- /scripts/a.tms", "Cleanup|Tool A --- /scripts/a.tms"}));
  // Moves the window only: with SWP_NOSIZE the two zeros for the size are ignored.
  SetWindowPos(bar, nullptr, 140, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  RECT before{};
  GetWindowRect(bar, &before);
  // Closing is what stores the placement. SendMessage returns after the window has handled it, so
  // the window must already be gone at the next check.
  SendMessage(bar, WM_CLOSE, 0, 0);
  ASSERT_FALSE(IsWindow(bar));
  bar = Make(OpenScriptToolbar(path.c_str(), &scene, nullptr));
  ASSERT_NE(bar, nullptr);
  RECT after{};
  // Opened again from the same file and scene, the toolbar must come up where it was moved to, not
  // at its default place.
  GetWindowRect(bar, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  DestroyWindow(bar);
  // The hook is global and is taken out again before the store folders are left.
  ScriptToolbarTipHook = nullptr;
  store.Leave();
}

TEST_F(ToolbarWindowTest, AViewStateOpensTheToolbarByItsTitle) {
  ScriptFolder folder;
  ScriptReports reports;
  auto add = [](const char* title, const std::string& path) {
    auto* e = new ScriptEntry;
    e->title = title;
    e->path = path.c_str();
    ToolbarList.Add(e);
  };
  // The catalogue title is what gets looked up; the file behind it is read only then. "Good Bar"
  // has no buttons and still opens.
  add("Good Bar", folder.Write("good.tbi", "//TOOLBAR Good Bar\n"));
  add("Broken Bar", folder.Write("broken.tbi", "no title line\n"));
  QilI scene(1);
  EXPECT_EQ(OpenScriptToolbarByTitle(&scene, "Gone Bar"), -1) << "unknown: its view state goes";
  // Found in the catalogue, but its file has no title line. 0 keeps this apart from -1, a title
  // that no entry has.
  EXPECT_EQ(OpenScriptToolbarByTitle(&scene, "Broken Bar"), 0);
  EXPECT_EQ(OpenScriptToolbarByTitle(&scene, "Good Bar"), 1);
}

}  // namespace
