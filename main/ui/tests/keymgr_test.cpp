// The action registry and the key map with its file.
#include "ui/keymgr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "ui/tests/keymaptest.h"

namespace {

// Checks the action registry, the key map and the reading and writing of its file through whole
// start-ups. A test hands Build the text of a key file, or null for a first start, and then looks
// at km's actions and bindings and at the boxes in gBoxes. Keys are numbers with the modifiers
// above the low byte: 1 is Shift, 2 Ctl and 4 Cmd, so 0x441 is Cmd+A. A binding also belongs to a
// context, -1 being Main. A test that builds twice clears gBoxes in between when it counts the
// second build's messages.
std::vector<std::string>& gBoxes = RecordedBoxes();

class KeyMgrTest : public KeyMapTest {
 protected:
  KeyMgrTest() : KeyMapTest("keymgr") {}
  // The start-up sequence with `file` as the key-map file's contents (no
  // file when null) and the given tool scripts.
  void Build(const char* file, std::vector<const char*> tools = {}) {
    path = folder + "/keybd14.ini";
    if (file) WriteTextFile(path, file);
    else std::remove(path.c_str());
    // toolList only points into the array of `tools`, which lives until Build returns.
    ScriptNames none, toolList{tools.data(), static_cast<int>(tools.size())};
    km.BuildKeyContexts(path.c_str(), none, none, toolList);
  }
  int Key(const char* text) {
    for (int mods = 0; mods < 8; ++mods)
      for (int code = 1; code < 256; ++code) {
        Str t;
        km.KeyText(mods << 8 | code, &t);
        if (std::strcmp(t.Text(), text) == 0) return mods << 8 | code;
      }
    return -1;
  }

  KeyMgr km;
  std::string path;
};

TEST_F(KeyMgrTest, NoScriptsGiveTheBuiltInRowsSortedCaseFree) {
  Build(nullptr);
  ASSERT_EQ(kBuiltinActionCount, km.actions.Count());
  // Each name must come strictly before the next, so this also proves that no two built-in names
  // are equal apart from case.
  for (int i = 1; i < km.actions.Count(); ++i)
    EXPECT_LT(KeyMgr::CompareActionNames(km.actions[i - 1].name, km.actions[i].name), 0) << km.actions[i].name;
  EXPECT_TRUE(gBoxes.empty());
  const int rewind = km.FindActionById(40015, -1);
  ASSERT_GE(rewind, 0);
  EXPECT_STREQ("Rewind", km.actions[rewind].name);
  const int none = km.FindActionIndex("none");
  // The "none" row is a real one whose id is -1, while a failed lookup gives -1 as the index; the
  // index is therefore checked first.
  ASSERT_GE(none, 0);
  EXPECT_EQ(-1, km.actions[none].id);
  EXPECT_EQ(-1, km.FindActionIndex("No such action"));
}

// The underscore case tells upper case from lower: '_' is 0x5F, above 'Z' at 0x5A but below 'z' at
// 0x7A, so "_DO_NOT_USE_" sorts after "Zazide". The results are compared as exactly -1, 0 or 1.
TEST_F(KeyMgrTest, CompareOrdersAsUpperCaseSignedBytes) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {{"3D/Move", "AxisCtl/Home list", -1}, {"_DO_NOT_USE_/Add Room", "Zazide/Undo", 1},
               {"none", "NONE", 0},                  {"Save", "Save As", -1}};
  for (const Case& c : cases) EXPECT_EQ(c.sign, KeyMgr::CompareActionNames(c.a, c.b)) << c.a << " " << c.b;
}

TEST_F(KeyMgrTest, EqualNamesRaiseTheDuplicateMessage) {
  Build(nullptr, {"Export", "Track"});
  EXPECT_TRUE(gBoxes.empty());
  const int track = km.FindActionIndex("track script");
  ASSERT_GE(track, 0);
  // Tool scripts are numbered from 54000 in list order, so "Track", the second, has 54001.
  EXPECT_EQ(54001, km.actions[track].id);
  KeyMgr other;
  const char* exporters[] = {"Export All"};  // "Export All Exporter": no clash
  // The two differ in case alone, which counts as the same name.
  const char* tools[] = {"Zed", "zed"};
  other.BuildRegistry(ScriptNames{exporters, 1}, ScriptNames{}, ScriptNames{tools, 2});
  ASSERT_EQ(1u, gBoxes.size());
  EXPECT_EQ("dup action names zed Script and Zed Script id(54001,54000) ctx(-1,-1)", gBoxes[0]);
}

TEST_F(KeyMgrTest, RescanKeepsRowsFollowsReorderAndDropsRemoved) {
  Build(nullptr, {"Alpha", "Beta"});
  const int beta = km.FindActionIndex("Beta Script");
  const char* beforeText = km.actions[beta].name;
  // Beta moves from second to first, so its id goes from 54001 to 54000, and Gamma takes 54001.
  const char* reordered[] = {"Beta", "Gamma"};
  EXPECT_EQ(2, km.RefreshScriptActionsOfKind(ScriptNames{reordered, 2}, "Script", 54000, 55000));
  EXPECT_EQ(-1, km.FindActionIndex("Alpha Script"));
  const int b = km.FindActionIndex("Beta Script");
  EXPECT_EQ(54000, km.actions[b].id);
  // This compares the pointers, not the text: a row that survives the rescan keeps its name at the
  // same address.
  EXPECT_EQ(beforeText, km.actions[b].name);
  EXPECT_EQ(54001, km.actions[km.FindActionIndex("Gamma Script")].id);
  EXPECT_EQ(kBuiltinActionCount + 2, km.actions.Count());
}

TEST_F(KeyMgrTest, FirstStartWritesTheFactoryMap) {
  Build(nullptr);
  const std::string text = ReadTextFile(path);
  int lines = 0;
  for (char c : text) lines += c == '\n';
  // The file has one line for each binding, each with its line feed.
  EXPECT_EQ(kFactoryBindingCount, lines);
  EXPECT_EQ(0u, text.find("   4 A Select All\n   4 I Invert Selection\n"));
  EXPECT_NE(std::string::npos, text.find("\n   5 S Save As\n"));
  EXPECT_NE(std::string::npos, text.find("\n   0 DEL Delete\n"));
}

TEST_F(KeyMgrTest, FileLinesReplaceAddRemoveAndRename) {
  // The fourth line shows that key names ignore case, and the last two hold action names that the
  // reader turns into "Save As" and "Image Preprocessor".
  Build("4 A Fill All\n2 F9 Solver Panel\n4 C NONE\n0 del Tracker Panel\n1 S File Save As\n0 P Image Preparation\n");
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_STREQ("Fill All", km.FindKeyBinding(0x441, -1));
  EXPECT_EQ(kFactoryBindingCount + 2, km.bindings.Count());  // Ctl+F9, Shift+S; DEL and P change in place
  // New bindings are appended after the factory ones, so the first free index holds Ctl+F9: 2 << 8
  // | 0x78 is 0x278.
  EXPECT_STREQ("Solver Panel", km.bindings[kFactoryBindingCount].action);
  EXPECT_EQ(0x278, km.bindings[kFactoryBindingCount].key);
  // "NONE" belongs to Main: Cmd+C of the views' contexts stays.
  EXPECT_STREQ("Gred/Copy Selected Keys", km.FindKeyBinding(0x443, -5));
  EXPECT_STREQ("PhaseView/Copy Phases", km.FindKeyBinding(0x443, -7));
  EXPECT_STREQ("Tracker Panel", km.FindKeyBinding(46, -1));
  EXPECT_STREQ("Save As", km.FindKeyBinding(0x153, -1));
  EXPECT_STREQ("Image Preprocessor", km.FindKeyBinding(80, -1));
}

// A key map runs what it names: one another user could have written is
// not read (the factory map stands) nor written over, and the error log
// says why; the user's own is read.
TEST_F(KeyMgrTest, AKeyMapAnotherUserCouldHaveWrittenIsNotRead) {
  const std::string logPath = folder + "/log.txt";
  ErrorLog log;
  ErrorLog::InitAt(&log, logPath.c_str(), /*startFlusher=*/false);
  ErrorLog* const oldLog = TheErrorLog;
  TheErrorLog = &log;
  const char* kMap = "4 A Fill All\n";
  for (const bool loose : {false, true}) {
    path = folder + "/keybd14.ini";
    WriteTextFile(path, kMap);
    // 0666 lets group and others write the file, 0644 only its owner. chmod sets the bits exactly,
    // whatever the umask left on the new file.
    chmod(path.c_str(), loose ? 0666 : 0644);
    // A new manager for each pass, so no binding of the first file is carried into the second.
    KeyMgr fresh;
    ScriptNames none;
    fresh.BuildKeyContexts(path.c_str(), none, none, none);
    EXPECT_STREQ(fresh.FindKeyBinding(0x441, -1), loose ? "Select All" : "Fill All") << loose;
    EXPECT_EQ(ReadTextFile(path), kMap) << loose;
  }
  // No flusher was started, so the text is flushed by hand before the file is read. The global
  // then gets its old log back, as `log` ends with this test.
  ErrorLog::Flush(&log);
  TheErrorLog = oldLog;
  EXPECT_NE(ReadTextFile(logPath).find("The key map " + path + " was not read: others may write it."),
            std::string::npos)
      << ReadTextFile(logPath);
}

TEST_F(KeyMgrTest, NoneRemovesOnlyMainsBinding) {
  Build("4 A NONE\n");
  EXPECT_EQ(nullptr, km.FindKeyBinding(0x441, -1));
  EXPECT_STREQ("PhaseView/Select All", km.FindKeyBinding(0x441, -7));
  EXPECT_EQ(kFactoryBindingCount - 1, km.bindings.Count());
}

TEST_F(KeyMgrTest, UnknownOrTrailingBlankNamesAreReported) {
  Build("4 A Select All \n");
  // The blank at the end is part of the name, so "Select All " matches no action. Comparing the
  // whole vector also proves that there was just one box.
  EXPECT_EQ((std::vector<std::string>{"Keyboard action 'Select All ' not found, likely obsolete. Edit/Edit Keyboard "
                                      "Map then click Save to clear."}),
            gBoxes);
  // The unknown name removed Main's Cmd+A.
  EXPECT_EQ(nullptr, km.FindKeyBinding(0x441, -1));

  gBoxes.clear();
  Build("4 A Select All \n0 Q Nothing Here\n");
  EXPECT_EQ((std::vector<std::string>{"2 keyboard actions not found, likely obsolete, the first 'Select All '. "
                                      "Edit/Edit Keyboard Map then click Save to clear."}),
            gBoxes);
}

// A long file: every line lands as a single line would (the last one of a
// key wins, a removal closes the map up), and a thousand unknown lines make
// one message, not a thousand.
TEST_F(KeyMgrTest, ALongFileWithManyUnknownLinesGivesOneMessage) {
  std::string file;
  for (int i = 0; i < 80000; ++i) {
    // Four lines in a row share a key, so 80,000 lines make 20,000 keys. Every 80th line is
    // unknown, 1,000 in all, and is the first of its four; the three after it bind the key again.
    const unsigned mods = 0x10 + static_cast<unsigned>(i / 4);  // bits above the modifiers: distinct keys
    char line[96];
    std::snprintf(line, sizeof line, "%x F9 %s\n", mods, i % 80 == 0 ? "Gone Action" : "Solver Panel");
    file += line;
  }
  file += "4 A NONE\n";
  Build(file.c_str());
  ASSERT_EQ(1u, gBoxes.size());
  EXPECT_EQ(0u, gBoxes[0].find("1000 keyboard actions not found, likely obsolete, the first 'Gone Action'."));
  // 20,000 keys, each last bound to the solver panel; Cmd+A's binding gone.
  EXPECT_EQ(kFactoryBindingCount - 1 + 20000, km.bindings.Count());
  EXPECT_EQ(nullptr, km.FindKeyBinding(0x441, -1));
  EXPECT_STREQ("Solver Panel", km.FindKeyBinding((0x10 + 19999) << 8 | 0x78, -1));
  // Removals must leave no empty slot behind in the array.
  for (int i = 0; i < km.bindings.Count(); ++i) ASSERT_NE(nullptr, km.bindings[i].action) << i;
}

// A line that is no binding is skipped and the lines after it still read;
// all such lines make one message naming the first.
TEST_F(KeyMgrTest, BadLinesAreSkippedAndReportedOnce) {
  const std::string longKey(300, 'K');
  const std::string longAction(2000, 'x');
  Build(("4 " + longKey + " Fill All\n0 Q " + longAction + "\n2 F9 Solver Panel\nzz A Fill All\n\n0 NoSuchKey Fill All\n"
         "2 F11\n2 F10 Solver Panel\n").c_str());
  ASSERT_EQ(1u, gBoxes.size());
  EXPECT_EQ(0u, gBoxes[0].find("5 keyboard map lines not read, the first line 1: '4 KKK"));
  EXPECT_STREQ("Select All", km.FindKeyBinding(0x441, -1));
  EXPECT_STREQ("Solver Panel", km.FindKeyBinding(0x278, -1));
  EXPECT_STREQ("Solver Panel", km.FindKeyBinding(0x279, -1));  // read after the bad lines
  EXPECT_EQ(kFactoryBindingCount + 2, km.bindings.Count());     // no binding to key code 0

  gBoxes.clear();
  // "4g" begins with a hex digit but is not a number as a whole. Read as 4, it would bind Cmd+Z.
  Build("4 A Fill All\n4g Z Fill All\n");
  EXPECT_EQ((std::vector<std::string>{"Keyboard map line 2 not read: '4g Z Fill All'. Edit/Edit Keyboard Map then "
                                      "click Save to clear."}),
            gBoxes);
  EXPECT_STREQ("Fill All", km.FindKeyBinding(0x441, -1));
}

// A file saved with CR LF line ends reads as the same file with LF.
TEST_F(KeyMgrTest, CrLfLineEndsReadAsLineFeeds) {
  Build(nullptr);  // writes the factory map
  std::string crlf;
  // A CR left at the end of a line would become part of the action's name, and every line would be
  // reported as unknown.
  for (char c : ReadTextFile(path)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  crlf += "2 F9 Solver Panel\r\n";
  Build(crlf.c_str());
  // gBoxes[0] is evaluated only when the check fails, so an empty vector is not indexed.
  EXPECT_TRUE(gBoxes.empty()) << gBoxes[0];
  EXPECT_EQ(kFactoryBindingCount + 1, km.bindings.Count());
  EXPECT_STREQ("Select All", km.FindKeyBinding(0x441, -1));
  EXPECT_STREQ("Solver Panel", km.FindKeyBinding(0x278, -1));
}

TEST_F(KeyMgrTest, KeyForActionTakesTheSmallestKeyOfTheActionsText) {
  Build(nullptr);
  EXPECT_EQ(0x45A, km.KeyForAction(40008, -1));
  Str text;
  ASSERT_EQ(1, km.KeyTextForAction(40008, -1, &text));
  EXPECT_STREQ("Cmd+Z", text.Text());
  // The smallest key number wins: 37 for LeftArrow is below 83 for S.
  EXPECT_EQ(37, km.KeyForAction(1060, -1));  // "Back 1": LeftArrow before S and ","
  EXPECT_EQ(36, km.KeyForAction(km.actions[km.FindActionIndex("Reset View")].id, -1));  // HOME
  EXPECT_EQ(0, km.KeyForAction(40028, -1));
  text.Set("kept");
  // An action without a key gives 0 and leaves the caller's text as it was.
  EXPECT_EQ(0, km.KeyTextForAction(40028, -1, &text));
  EXPECT_STREQ("kept", text.Text());
}

TEST_F(KeyMgrTest, KeyTextsAndNames) {
  Build(nullptr);
  struct Case {
    int key;
    const char* text;
  } cases[] = {{0x553, "Cmd+Shift+S"}, {0x724, "Ctl+Cmd+Shift+HOME"}, {21, "Hanguel(old)"}, {0x0FF, "Unknown"},
               {192, "`~"},           {222, "'/\""}};
  for (const Case& c : cases) {
    Str t;
    km.KeyText(c.key, &t);
    EXPECT_STREQ(c.text, t.Text());
  }
  EXPECT_EQ(kKeyNameCount, km.keyNames.Count());
  for (int i = 1; i < km.keyNames.Count(); ++i) EXPECT_LT(std::strcmp(km.keyNames[i - 1].name, km.keyNames[i].name), 0);
  EXPECT_EQ(46, km.KeyCodeByName("del"));
  EXPECT_EQ(0, km.KeyCodeByName("NoKey"));
  EXPECT_EQ(-4, km.FindContextByName("perspective"));
  // An unknown context name gives -1, which is also Main's number.
  EXPECT_EQ(-1, km.FindContextByName("Nowhere"));
}

TEST_F(KeyMgrTest, FactoryBindingsTakeTheirActionsContexts) {
  Build(nullptr);
  EXPECT_STREQ("Persp/Show Grid", km.FindKeyBinding('G', -4));
  // DEL is bound in Main too; the context picks which action is found.
  EXPECT_STREQ("Roto/Delete", km.FindKeyBinding(46, 8));
  EXPECT_STREQ("3D/Move", km.FindKeyBinding('W', -3));
  // Each factory binding must name an action that the registry holds.
  for (int i = 0; i < km.bindings.Count(); ++i) EXPECT_NE(-1, km.FindActionIndex(km.bindings[i].action)) << i;
}

// A closing slash or backslash gives way to a single '/', and an empty folder gives the bare file
// name.
TEST(KeyMapPath, Forms) {
  struct Case {
    const char* folder;
    const char* path;
  } cases[] = {{"/u", "/u/keybd14.ini"}, {"/u/", "/u/keybd14.ini"}, {"C:\\u\\", "C:\\u/keybd14.ini"}, {"", "keybd14.ini"}};
  for (const Case& c : cases) {
    Str out;
    ASSERT_TRUE(KeyMapFilePath(c.folder, &out));
    EXPECT_STREQ(c.path, out.Text());
  }
  Str out;
  // 1,020 letters, a slash and the 11 characters of the file name make 1,032, too long for a path,
  // so the call returns false.
  EXPECT_FALSE(KeyMapFilePath(std::string(1020, 'a').c_str(), &out));
}

}  // namespace
