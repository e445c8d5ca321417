// The Script Tidy-Up dialog driven as a person would: its lists, the
// deletions with their questions, the delete key on a list line, the
// closing question and the descriptions of single files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/message.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "script/tests/scriptrun.h"
#include "script/dialogs/tidyupdlg.h"
#include "script/tmscatalog.h"
#include "script/veriscript.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/lister.h"

namespace {

// What the dialog is made to do once it runs, and the message boxes seen
// and answered on the way (answers in order; Yes / OK when none is left).
struct Drive {
  std::vector<std::string> boxes;
  std::deque<int> answers;
  std::function<void(HWND)> act;
  std::vector<std::string> systemLines, userLines;
};
// Global because the hooks are a free function and a lambda without captures, which have no other
// way to reach the running test. SetUp resets it.
Drive gDrive;

// Template id -1 marks a message box. Other dialogs get kNoAnswer and are left to the drive hook.
int AnswerBoxes(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  gDrive.boxes.push_back(text ? text : "");
  if (gDrive.answers.empty()) return IDYES;
  const int a = gDrive.answers.front();
  gDrive.answers.pop_front();
  return a;
}

std::vector<std::string> Lines(HWND dlg, int id) {
  std::vector<std::string> out;
  const int n = static_cast<int>(SendDlgItemMessage(dlg, id, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    // LB_GETTEXT is told no size, so a line has to fit here with its terminator: at most 1023
    // characters.
    char buf[1024] = {};
    SendDlgItemMessage(dlg, id, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
    out.push_back(buf);
  }
  return out;
}

// Packs the control id in the low word and the notification code in the high word, as WM_COMMAND
// expects: 0 is a button click, 2 a list double-click. SendMessage returns only once the dialog
// has handled it, so a test can check the effect on the next line.
void Click(HWND dlg, int id, WORD code = 0) { SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, code), 0); }

// Selects the line whose text starts with `start` and sends the list's
// delete-key note.
void DeleteKeyOn(HWND dlg, int list, const std::string& start) {
  const std::vector<std::string> lines = Lines(dlg, list);
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(start, 0) == 0) {
      // The note carries no line index, so the selection has to be in place before it is sent.
      SendDlgItemMessage(dlg, list, LB_SETCURSEL, i, 0);
      Click(dlg, list, 30);
      return;
    }
  // A line that is not there fails the test, which otherwise might pass because nothing was
  // deleted.
  ADD_FAILURE() << "no line " << start;
}

class TidyUpTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    RegisterStandardControls();
    RegisterButt();
    RegisterChekr();
    RegisterLister();
    gDrive = Drive{};
    oldApp = AppFolder;
    oldUser = UserFolder;
    // Members rather than locals, because AppFolder and UserFolder point into their text. Neither
    // string may change or die while the globals refer to it.
    app = folder.dir + "/app";
    user = folder.dir + "/user";
    AppFolder = const_cast<char*>(app.c_str());
    UserFolder = const_cast<char*>(user.c_str());
    // A value inherited from the shell would make the result depend on the machine.
    unsetenv("QUILLMERE_SCRIPT_PATH");
    oldAnswer = SetDialogAnswerHook(AnswerBoxes);
    oldDrive = SetDialogDriveHook([](HWND dlg, int templateId) {
      if (templateId != kScriptTidyUpDialog) return;
      // The lists are copied before act runs, so they show the dialog as it opened, not what the
      // deletions left.
      gDrive.systemLines = Lines(dlg, 2313);
      gDrive.userLines = Lines(dlg, 2314);
      if (gDrive.act) gDrive.act(dlg);
      // The dialog is modal, so Show would not return if an act left it open. The code 99 differs
      // from IDOK, which lets a test tell this forced end from a close by the dialog itself.
      if (IsDialogRunning(dlg)) EndDialog(dlg, 99);
    });
    // Three official entries: one present, one missing, and one that leads out of the scripts
    // folder. With the files below, the system folder then holds one misplaced and one novel
    // script, and the user folder one override.
    folder.Write("app/scripts/scriptlist.txt", "Export/fbx.tms\nTools/gone.tms\n../x\n");
    folder.Write("app/scripts/Export/fbx.tms", "//TAMSELX .fbx FBX\n");
    folder.Write("app/scripts/Old/fbx.tms", "//TAMSELX .fbx Old FBX\n");     // misplaced
    folder.Write("app/scripts/Mine/novel.tms", "//TAMSELT My tool\n");        // novel
    folder.Write("user/scripts/Export/fbx.tms", "//TAMSELX .fbx Tweaked\n");  // override
  }
  // The folder globals are restored before app and user are destroyed with the fixture, so they
  // are not left pointing at freed text.
  void TearDown() override {
    SetDialogDriveHook(oldDrive);
    SetDialogAnswerHook(oldAnswer);
    ScanScriptFolders(nullptr, 0);
    TheScriptVerification = ScriptVerification();
    VerifyInstalledScripts(nullptr, &TheScriptVerification);
    AppFolder = oldApp;
    UserFolder = oldUser;
    WindowTest::TearDown();
  }
  // Verifies again on each call, so files a test wrote beforehand are seen. A tidy of 1 opens the
  // dialog with novel files listed. Returns the dialog's end code.
  int Show(int tidy = 0) {
    VerifyInstalledScripts(nullptr, &TheScriptVerification);
    TheScriptVerification.tidy = tidy;
    return ShowScriptTidyUp(nullptr, &TheScriptVerification);
  }
  bool Exists(const std::string& rel) { return access((folder.dir + "/" + rel).c_str(), F_OK) == 0; }

  ScriptFolder folder;
  std::string app, user;
  char* oldApp = nullptr;
  char* oldUser = nullptr;
  DialogAnswerHook oldAnswer = nullptr;
  DialogDriveHook oldDrive = nullptr;
};

TEST_F(TidyUpTest, TheListsShowEachClassAndNovelFilesOnlyWithTheBox) {
  Show(0);
  EXPECT_EQ(gDrive.systemLines,
            (std::vector<std::string>{"Old/fbx.tms - misplaced, official version is at Export/fbx.tms",
                                      "Official file Tools/gone.tms is missing!", "Official file ../x is missing!"}));
  EXPECT_EQ(gDrive.userLines, std::vector<std::string>{"Export/fbx.tms - overrides the system script"});
  Show(1);
  // Novel lines come between the misplaced and the missing ones. scriptlist.txt counts as novel
  // too, since it does not name itself.
  const std::vector<std::string> novel{"Old/fbx.tms - misplaced, official version is at Export/fbx.tms",
                                      "Mine/novel.tms - not from this Quillmere distribution",
                                      "scriptlist.txt - not from this Quillmere distribution",
                                      "Official file Tools/gone.tms is missing!", "Official file ../x is missing!"};
  EXPECT_EQ(gDrive.systemLines, novel);
}

TEST_F(TidyUpTest, GroupDeletesNeedTheBoxForNovelFilesAndAskFirst) {
  gDrive.act = [](HWND dlg) {
    Click(dlg, 2315);  // Delete Novel, box unticked
    Click(dlg, 2316);  // Delete Mis-placed: asked, answered Yes
  };
  Show(0);
  // Two clicks, two boxes, but only the second is a question. The first click is refused with an
  // explanation, so novel.tms survives even though the hook answers Yes.
  ASSERT_EQ(gDrive.boxes.size(), 2u);
  EXPECT_EQ(gDrive.boxes[0].rfind("You're possibly deleting files that aren't currently listed.", 0), 0u)
      << gDrive.boxes[0];
  EXPECT_EQ(gDrive.boxes[1], "Delete 1 misplaced system scripts? This cannot be undone.");
  EXPECT_TRUE(Exists("app/scripts/Mine/novel.tms"));
  EXPECT_FALSE(Exists("app/scripts/Old/fbx.tms"));
  EXPECT_TRUE(Exists("app/scripts/Export/fbx.tms"));

  // Clears the boxes and act of the first half, which would otherwise run again in the next Show.
  gDrive = Drive{};
  gDrive.answers = {IDNO};
  gDrive.act = [](HWND dlg) { Click(dlg, 2321); };  // Delete Novel (user) with the box: asked, No
  // Written before Show so that the verification finds it. The count asked about is 1, not 2,
  // because Export/fbx.tms is an override and not a novel file.
  folder.Write("user/scripts/extra.tms", "//TAMSELT Extra\n");
  Show(1);
  EXPECT_EQ(gDrive.boxes, std::vector<std::string>{"Delete 1 user-supplied scripts? This cannot be undone."});
  EXPECT_TRUE(Exists("user/scripts/extra.tms"));
}

// A list entry that leads out of the script folder is shown but never
// deleted, even once a file appears at the place it names.
TEST_F(TidyUpTest, TheDeleteKeyNeverRemovesAFileOutsideTheScriptFolders) {
  // The file is created only once the dialog is open, so the list still carries the entry as
  // missing. From app/scripts, ../x names exactly this app/x.
  gDrive.act = [this](HWND dlg) {
    folder.Write("app/x", "precious");
    DeleteKeyOn(dlg, 2313, "Official file ../x");
    DeleteKeyOn(dlg, 2314, "Export/fbx.tms");
  };
  Show(0);
  EXPECT_TRUE(Exists("app/x"));
  EXPECT_FALSE(Exists("user/scripts/Export/fbx.tms")) << "a line inside the folder is deleted";
  ASSERT_EQ(gDrive.boxes.size(), 2u);
  EXPECT_EQ(gDrive.boxes[1], "Delete the Export/fbx.tms script from the user script folder? This cannot be undone.");
}

TEST_F(TidyUpTest, DeleteFilesLeavesPathsOutsideBothFoldersAndSaysSo) {
  VerifyInstalledScripts(nullptr, &TheScriptVerification);
  folder.Write("app/y", "keep");
  // Begins with the script folder's path as text but resolves to app/y, so a plain prefix
  // comparison would accept it.
  const std::string outside = folder.dir + "/app/scripts/../y";
  EXPECT_EQ(TheScriptVerification.DeleteFiles(0, "Delete %d?", {outside}, nullptr), 0);
  EXPECT_TRUE(Exists("app/y"));
  // The question comes first, answered Yes by default, and then the report of the file left in
  // place. An empty list skips the question and gives a single box.
  ASSERT_EQ(gDrive.boxes.size(), 2u);
  EXPECT_EQ(gDrive.boxes[1].rfind("Quillmere wasn't able to delete 1 of the files", 0), 0u) << gDrive.boxes[1];
  gDrive.boxes.clear();
  EXPECT_EQ(TheScriptVerification.DeleteFiles(0, "Delete %d?", {}, nullptr), 0);
  EXPECT_EQ(gDrive.boxes, std::vector<std::string>{"Nothing to delete."});
}

TEST_F(TidyUpTest, ClosingWithMisplacedScriptsAsksAndKeepsThemOutOfTheMenus) {
  // Only the first click has a prepared answer; the second falls back to IDYES, which lets the
  // dialog end with IDOK rather than the hook's 99.
  gDrive.answers = {IDCANCEL};
  gDrive.act = [](HWND dlg) {
    Click(dlg, IDOK);  // asked, Cancel: stays open
    EXPECT_TRUE(IsDialogRunning(dlg));
    Click(dlg, IDOK);  // asked, OK: ends
  };
  EXPECT_EQ(Show(0), IDOK);
  ASSERT_EQ(gDrive.boxes.size(), 2u);
  EXPECT_EQ(gDrive.boxes[0].rfind("A total of 1 scripts are misplaced and will be suppressed", 0), 0u);
  EXPECT_EQ(IsScriptIgnored((app + "/scripts/Old/fbx.tms").c_str()), 1);
  EXPECT_EQ(IsScriptIgnored((app + "/scripts/Export/fbx.tms").c_str()), 0);
}

TEST_F(TidyUpTest, DoubleClickDescribesAFileAgainstItsOfficialOne) {
  gDrive.act = [](HWND dlg) {
    SendDlgItemMessage(dlg, 2314, LB_SETCURSEL, 0, 0);
    Click(dlg, 2314, 2);
    SendDlgItemMessage(dlg, 2313, LB_SETCURSEL, 1, 0);  // a missing official file
    Click(dlg, 2313, 2);
  };
  Show(0);
  ASSERT_EQ(gDrive.boxes.size(), 2u);
  EXPECT_EQ(gDrive.boxes[0],
            "Export/fbx.tms in your user script folder is a Exporter titled 'Tweaked'. The official file "
            "Export/fbx.tms has a different title, 'FBX'.");
  EXPECT_EQ(gDrive.boxes[1], "No further information is available.");
}

TEST(ScriptFileKindTest, KindsAndTitlesByExtensionAndFirstLine) {
  ScriptFolder folder;
  const struct {
    const char* name;
    const char* text;  // null: no file
    const char* kind;
    const char* title;
  } cases[] = {
      {"a.tms", "//TAMSELT Fix it\n", "Tool script", "Fix it"},
      {"b.tms", "//TAMSELI .obj OBJ mesh\n", "Importer", "OBJ mesh"},
      {"c.tms", "", "Tamsel script", "(no title!)"},
      {"d.tms", nullptr, "Tamsel script", "(file is missing!)"},
      {"e.py", "# x;Python tool\n", "Python script", "Python tool"},
      {"f.py", "# support\n", "Python script", "(non-user support file)"},
      {"g.plu", "//Parlune thing\n", "Parlune script", "Parlune thing"},
      {"motionX.png", "", "Motion support file", "motionX"},
      {"grid.exr", "", "Image (distortion map?)", "grid"},
      {"look.cube", "", "Color map (distortion map?)", "look"},
      {"t.tbi", "//TOOLBAR Bar one\n", "Toolbar", "Bar one"},
      {"u.tbi", nullptr, "Toolbar file", "(file is missing!)"},
      {"v.csv", "", "CSV Tooltip translation", "v"},
      {"w.txt", nullptr, "Unknown?", "(file is missing!)"},
      {"x.xml", "<other/>\n", "Miscellaneous XML?", "x"},
  };
  for (const auto& c : cases) {
    // A null text writes nothing and only builds the path, which keeps a missing file apart from
    // an empty one: d.tms is reported as missing, while c.tms exists and merely has no title.
    const std::string path = c.text ? folder.Write(c.name, c.text) : folder.dir + "/" + c.name;
    Str kind, title;
    DescribeScriptFileKind(path.c_str(), &kind, &title);
    EXPECT_STREQ(kind.Text(), c.kind) << c.name;
    EXPECT_STREQ(title.Text(), c.title) << c.name;
  }
}

// Stricter than resolving the path: "./a" and "a//b" would stay inside but are refused, as are the
// empty path and the backslash form. Dots count only as a whole component, so "a..b/c" passes,
// while "a/../../x" climbs one level above its start and fails.
TEST(RelativePathTest, OnlyPathsThatStayInsideTheirFolder) {
  const struct {
    const char* path;
    bool inside;
  } cases[] = {{"a.tms", true},    {"Sub/a.tms", true}, {"../x", false},  {"a/../../x", false},
               {"/etc/x", false},  {"", false},         {"a//b", false},  {"./a", false},
               {"..\\x", false},   {"a..b/c", true}};
  for (const auto& c : cases) EXPECT_EQ(IsInsideRelativePath(c.path), c.inside) << c.path;
}

}  // namespace
