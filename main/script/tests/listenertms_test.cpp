// The listener's script-object words, run on this thread as a connection
// runs them under the lock: tagged values, attributes, method calls,
// element creation and deletion, and script files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/str.h"
#include "core/dialogs/tabber.h"
#include "prefs/wfpstore.h"
#include "panels/listenerbutt.h"
#include "scene/types/fields.h"
#include "scene/prepsets.h"
#include "scene/qili.h"
#include "ui/panels/butt.h"
#include "script/listener.h"
#include "script/listenertms.h"
#include "script/tamsel.h"
#include "script/tmscatalog.h"
#include "script/tmsref.h"
#include "script/tests/listenerwordtest.h"

namespace {

std::vector<std::string>& StatusLines() {
  static std::vector<std::string> lines;
  return lines;
}

class ListenerTmsTest : public ListenerWordTest {
protected:
  void SetUp() override {
    ListenerWordTest::SetUp();
    InstallListenerScriptWords();
    InstallListenerButtonOptions();
    StatusLines().clear();
    ErrorLog::SetStatusLine(StatusLineHook{[](const char* text) { StatusLines().push_back(text ? text : ""); }});
  }
  void TearDown() override {
    ErrorLog::SetStatusLine(StatusLineHook{});
    ListenerWordTest::TearDown();
  }
  std::string Text(int table, int row, int field) {
    Str s;
    scene->GetString(&s, table, row, field);
    return s.Text();
  }
  static std::string Quoted(const std::string& s) { return "\"" + s + "\" "; }
};

// Each tag takes its own fields and no more; what it cannot read it
// refuses and reads as 0; rows outside their table give no value.
TEST_F(ListenerTmsTest, TaggedValuesTakeTheirFieldsAndAreSentBackTagged) {
  struct Case {
    const char* pushed;
    const char* reply;  // what converting and sending answer
    size_t left;        // items left on the stack
  } cases[] = {
      {"9 1.5 -2.5 \"PNT\"", "\"PNT\" 1.500000000000000e+00 -2.500000000000000e+00 ", 1},
      {"2.5 \"PNT\"", "BADARG \"PNT\" 0.000000000000000e+00 2.500000000000000e+00 ", 0},
      {"1 2 3 \"VEC\"", "\"VEC\" 1.000000000000000e+00 2.000000000000000e+00 3.000000000000000e+00 ", 0},
      {"7 \"INT\"", "\"DBL\" 7.000000000000000e+00 ", 0},
      {"0.25 \"DBL\"", "\"DBL\" 2.500000000000000e-01 ", 0},
      {"\"a b\" \"STR\"", "\"STR\" \"a b\" ", 0},
      {"5 2 \"TRK\"", "\"TRK\" 2 ", 1},
      {"3 \"TRK\"", "\"NULL\" -1 ", 0},            // past the trackers
      {"2147483647 \"OBJ\"", "\"NULL\" -1 ", 0},
      {"-2 \"SHOT\"", "\"NULL\" -1 ", 0},
      {"\"x\" \"MESH\"", "\"NULL\" -1 ", 0},        // a row that is no integer
      {"0 \"LIVEPREP\"", "\"LIVEPREP\" 0 ", 0},
      {"0 \"STER\"", "\"BADTYPE\" ", 0},            // no tag to send it under
      {"\"SCENE\"", "\"BADTYPE\" ", 0},
      {"\"NULL\"", "\"NULL\" -1 ", 0},
      {"4 \"NOTAG\"", "\"NULL\" -1 ", 2},          // unknown: nothing popped
      {"4", "\"NULL\" -1 ", 1},
  };
  Tamsel interp(scene.get(), 1);
  for (const Case& k : cases) {
    client.stack.clear();
    Ask(k.pushed);
    TmsHold value(ListenerPopScriptValue(&client, &interp));
    ListenerSendScriptValue(&client, value.get());
    EXPECT_EQ(client.out, k.reply) << k.pushed;
    EXPECT_EQ(client.stack.size(), k.left) << k.pushed;
    client.out.clear();
  }
}

TEST_F(ListenerTmsTest, AttributesAreReadAlongTheirPath) {
  const std::string tracker = Text(A_TRACKER, 1, TrkF::Name);
  const std::string camera = Text(A_OBJ, 0, ObjF::Name);
  ASSERT_FALSE(tracker.empty());
  struct Case {
    std::string line, reply;
  } cases[] = {
      // The search leaves the tagged tracker ready for the next word.
      {"\"nm\" \"" + tracker + "\" \"TRKCUR\" FINDTMSBYNAME2 GETTMSATTRvar DEPTH", "\"STR\" " + Quoted(tracker) + "0 "},
      {"\"obj.nm\" 1 \"TRK\" GETTMSATTRvar DEPTH", "\"STR\" " + Quoted(camera) + "0 "},
      {"\"nm\" 7 \"TRK\" GETTMSATTRvar DEPTH", "\"NULL\" -1 0 "},
      // A value made of a number no word takes is no value: its 0 is not read.
      {"\"norm\" 1e999 2 \"PNT\" GETTMSATTRvar DEPTH", "BADARG 0 "},
      {"\"Norm\" 3 4 1.5e999 \"VEC\" CALLTMSvar DEPTH", "BADARG 0 "},
  };
  for (const Case& k : cases) EXPECT_EQ(Ask(k.line), k.reply) << k.line;
  EXPECT_EQ(MessageBoxes(), 0);
}

// A script error while a client waits on the main thread goes to the error
// log; a message box there would hold up the client and the program.
TEST_F(ListenerTmsTest, ScriptErrorsGoToTheLogAndAnswerNull) {
  const char* lines[] = {
      "\"nm.x\" 2.5 \"DBL\" GETTMSATTRvar DEPTH",
      "\"NoSuchMethod\" 0 \"TRK\" CALLTMSvar DEPTH",
      "\"x\" \"STR\" 1 \"NoSuchMethod\" 0 \"TRK\" CALLTMSvararg1 DEPTH",
  };
  const char* replies[] = {"\"NULL\" -1 0 ", "\"NULL\" -1 0 ", "\"NULL\" -1 0 "};
  for (int k = 0; k < 3; ++k) {
    StatusLines().clear();
    EXPECT_EQ(Ask(lines[k]), replies[k]) << lines[k];
    ASSERT_FALSE(StatusLines().empty()) << lines[k];
    EXPECT_NE(StatusLines().front().find("Run-time error"), std::string::npos) << StatusLines().front();
  }
  EXPECT_EQ(MessageBoxes(), 0);
}

TEST_F(ListenerTmsTest, AttributesAreSetOnlyInsideAnOpenChange) {
  const std::string before = Text(A_TRACKER, 0, TrkF::Name);
  EXPECT_EQ(Ask("\"Renamed\" \"STR\" \"nm\" 0 \"TRK\" SETTMSATTRvar DEPTH"), "BADARG 0 ");
  EXPECT_EQ(Text(A_TRACKER, 0, TrkF::Name), before);
  scene->Begin("Begin() at listenertms_test");
  EXPECT_EQ(Ask("\"Renamed\" \"STR\" \"nm\" 0 \"TRK\" SETTMSATTRvar DEPTH"), "0 ");
  EXPECT_EQ(Text(A_TRACKER, 0, TrkF::Name), "Renamed");
  // Through a path: the tracker's object is renamed.
  EXPECT_EQ(Ask("\"Cam Two\" \"STR\" \"obj.nm\" 0 \"TRK\" SETTMSATTRvar DEPTH"), "0 ");
  EXPECT_EQ(Text(A_OBJ, 0, ObjF::Name), "Cam Two");
  scene->Accept("renames");
}

TEST_F(ListenerTmsTest, MethodsGetTheirArgumentsInPushOrder) {
  // (1, 2) - (5, 7)
  EXPECT_EQ(Ask("5 7 \"PNT\" 1 \"-\" 1 2 \"PNT\" CALLTMSvararg1 DEPTH"),
            "\"PNT\" -4.000000000000000e+00 -5.000000000000000e+00 0 ");
  EXPECT_EQ(Ask("3 4 0 \"VEC\" 1 \"Dot\" 1 1 1 \"VEC\" CALLTMSvararg1"), "\"DBL\" 7.000000000000000e+00 ");
  // A member that takes a number then a text: swapped they match nothing.
  // The preference write opens and closes its own store transaction.
  EXPECT_EQ(Ask("3 \"INT\" \"/tmp/plates\" \"STR\" 2 \"SetFolderPref\" \"SCENE\" CALLTMSvararg1 DEPTH"), "\"NULL\" -1 0 ");
  EXPECT_FALSE(TheWFPStore->HoldingHere());
  EXPECT_EQ(Ask("2 PREFFOLDER1"), "\"/tmp/plates\" ");
  EXPECT_TRUE(StatusLines().empty());
  Ask("\"/tmp/other\" \"STR\" 3 \"INT\" 2 \"SetFolderPref\" \"SCENE\" CALLTMSvararg1");
  EXPECT_FALSE(StatusLines().empty());
  EXPECT_EQ(Ask("2 PREFFOLDER1"), "\"/tmp/plates\" ");
  EXPECT_EQ(MessageBoxes(), 0);
}

TEST_F(ListenerTmsTest, ArgumentCountsBeyondTheStackAreRefused) {
  for (const char* count : {"-2", "1", "2147483647"}) {
    const std::string line = std::string(count) + " \"-\" 1 2 \"PNT\" CALLTMSvararg1 DEPTH";
    EXPECT_EQ(Ask(line), "BADARG 0 ") << line;
  }
  // An argument that converts to nothing: the call is not made.
  EXPECT_EQ(Ask("9 \"TRK\" 1 \"-\" 1 2 \"PNT\" CALLTMSvararg1 DEPTH"), "BADARG 0 ");
  // Nor with a count or an argument's number that no word takes whole.
  EXPECT_EQ(Ask("2147483648 \"-\" 1 2 \"PNT\" CALLTMSvararg1 DEPTH"), "BADARG 0 ");
  EXPECT_EQ(Ask("1e999 \"INT\" 1 \"-\" 1 2 \"PNT\" CALLTMSvararg1 DEPTH"), "BADARG 0 ");
}

TEST_F(ListenerTmsTest, ElementsAreCreatedAndDeletedByKind) {
  EXPECT_EQ(Ask("0 \"TRK\" DELETETMS2 DEPTH"), "BADARG 0 ") << "outside a change";
  EXPECT_EQ(scene->GetCount(A_TRACKER), 3);
  scene->Begin("Begin() at listenertms_test");
  const std::string trackers = std::to_string(scene->GetCount(A_TRACKER));
  struct Case {
    std::string line, reply;
  } cases[] = {
      {"-1 \"OBJ\" DELETETMS2 DEPTH", "1 0 "},
      {"-1 \"TRK\" DELETETMS2 DEPTH", "0 "},
      {trackers + " \"TRK\" DELETETMS2 DEPTH", "BADARG 0 "},
      {"2147483647 \"MESH\" DELETETMS2 DEPTH", "BADARG 0 "},
      {"0 \"BOGUS\" DELETETMS2 DEPTH", "BADARG 0 "},
      {"\"BOGUS\" CREATENEWTMSvar DEPTH", "BADARG 0 "},
      {"99 \"TRK\" CREATENEWTMSvar DEPTH", "BADARG 0 "},
      {"-2 \"STOREPREP\" CREATENEWTMSvar DEPTH", "BADARG 0 "},
      {"2147483647 \"SPLINE\" CREATENEWTMSvar DEPTH", "BADARG 0 "},
      {"999 \"PHASE\" CREATENEWTMSvar DEPTH", "BADARG 0 "},
      {"-1 \"PHASE\" CREATENEWTMSvar DEPTH", "BADARG 0 "},
      // A number no word takes whole is refused, not taken as 0 or its prefix.
      {"2147483648 \"TRK\" CREATENEWTMSvar DEPTH", "BADARG 0 "},
      {"0x1 \"TRK\" CREATENEWTMSvar DEPTH", "BADARG 0 "},
      {"0x0 \"OBJ\" DELETETMS2 DEPTH", "BADARG 0 "},
      // A row or an owner of the wrong kind is refused, not taken as 0.
      {"\"x\" \"TRK\" DELETETMS2 DEPTH", "BADARG 0 "},
      {"\"x\" \"OBJ\" DELETETMS2 DEPTH", "BADARG 0 "},
      {"\"TRK\" CREATENEWTMSvar DEPTH", "BADARG 0 "},
      {"\"x\" \"TRK\" CREATENEWTMSvar DEPTH", "BADARG 0 "},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Ask(k.line), k.reply) << k.line;
    EXPECT_EQ(scene->GetCount(A_TRACKER), 3) << k.line;
  }
  EXPECT_EQ(scene->GetCount(A_OBJ), 1);

  const std::string set = Ask("0 \"STOREPREP\" CREATENEWTMSvar");
  const int row = std::stoi(set);
  EXPECT_EQ(Text(A_PREPSET, row, PrepSetF::Name), "ChangeMyName!");
  EXPECT_EQ(scene->GetActivePrepSet(0), row);

  EXPECT_EQ(Ask("0 \"TRK\" CREATENEWTMSvar"), "3 ");
  EXPECT_EQ(scene->GetCount(A_TRACKER), 4);
  EXPECT_EQ(Ask("1 \"TRK\" DELETETMS2 DEPTH"), "0 ");
  EXPECT_EQ(scene->GetCount(A_TRACKER), 3);
  const int meshes = scene->GetSafeCount(A_MESH);
  EXPECT_EQ(Ask("\"MESH\" CREATENEWTMSvar"), std::to_string(meshes) + " ");
  EXPECT_EQ(Ask(std::to_string(meshes) + " \"MESH\" DELETETMS2 DEPTH"), "0 ");
  EXPECT_EQ(scene->GetSafeCount(A_MESH), meshes);
  scene->Accept("elements");
}

TEST_F(ListenerTmsTest, ScriptFilesMustExistAndBeOfAKindThatRuns) {
  const std::string text = user + "/notes.txt";
  std::ofstream(text) << "not a script\n";
  for (const std::string& path : {std::string("/no/such/tool.tms"), text, user}) {
    const std::string line = "\"" + path + "\" RUNSCRIPTFILE DEPTH";
    EXPECT_EQ(Ask(line), "BADARG 0 ") << line;
  }
  // A tool script runs as its own undoable unit, so not inside the client's.
  const std::string tool = user + "/note.tms";
  std::ofstream(tool) << "//TAMSELT Note\nScene.info = \"from the listener\"\n";
  scene->Begin("Begin() at listenertms_test");
  EXPECT_EQ(Ask("\"" + tool + "\" RUNSCRIPTFILE DEPTH"), "BADARG 0 ");
  scene->Cancel();
  EXPECT_EQ(Ask("\"" + tool + "\" RUNSCRIPTFILE DEPTH"), "0 ");
  Str info;
  scene->GetSceneInfo(&info);
  EXPECT_STREQ(info.Text(), "from the listener");
  EXPECT_EQ(scene->holding, 0);
}

// On an empty stack and on values of the wrong kind the words answer,
// take no more than their arguments and change nothing outside a change.
TEST_F(ListenerTmsTest, ScriptWordsOnAnEmptyStackOrWrongKindsLeaveTheStackSound) {
  const int trackers = scene->GetCount(A_TRACKER), objects = scene->GetCount(A_OBJ);
  const struct {
    const char* word;
    bool answers;  // always sends something (a value or a refusal)
  } words[] = {{"GETTMSATTRvar", true}, {"SETTMSATTRvar", false},   {"CALLTMSvar", true}, {"CALLTMSvararg1", true},
               {"CREATENEWTMSvar", true}, {"DELETETMS2", false}, {"RUNSCRIPTFILE", false}};
  const struct {
    const char* pushed;
    size_t depth;
  } stacks[] = {{"", 0}, {"1.5 2.5 3.5 4.5 \"OBJ\"", 5}, {"\"a\" \"b\" \"c\" \"d\"", 4}};
  for (const auto& w : words) {
    for (const auto& st : stacks) {
      client.stack.clear();
      const std::string line = std::string(st.pushed) + " " + w.word;
      const std::string reply = Ask(line);
      EXPECT_LE(client.stack.size(), st.depth) << line;
      if (w.answers) {
        EXPECT_FALSE(reply.empty()) << line;
      }
    }
  }
  EXPECT_EQ(scene->GetCount(A_TRACKER), trackers);
  EXPECT_EQ(scene->GetCount(A_OBJ), objects);
  EXPECT_EQ(scene->holding, 0);
}

// A flyout button's options are read and set as a pick sets them: the
// panel hears of it as of a click. A button without choices has none.
TEST_F(ListenerTmsTest, FlyoutButtonOptionsAreSetAsAPickSetsThem) {
  RegisterButt();
  HWND main = Top();
  scene->mainWindow = main;
  HWND flyout = Make(CreateWindowEx(0, "Butt", "", WS_CHILD | WS_VISIBLE, 0, 0, 40, 20, main,
                                    reinterpret_cast<HMENU>(intptr_t{51}), nullptr, nullptr));
  HWND plain = Make(CreateWindowEx(0, "Butt", "Go", WS_CHILD | WS_VISIBLE, 0, 30, 40, 20, main,
                                   reinterpret_cast<HMENU>(intptr_t{52}), nullptr, nullptr));
  ASSERT_TRUE(ButtOf(flyout) && ButtOf(plain));
  for (const char* choice : {"Near", "Far", "Both"}) Butt::AddTextChoice(ButtOf(flyout), choice);
  std::vector<WPARAM> clicks;
  Override() = [&](HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT*) {
    if (w == main && msg == WM_COMMAND && reinterpret_cast<HWND>(lp) == flyout) clicks.push_back(wp);
    return false;
  };
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"MAINWINDOW 51 FINDBYID2 OPTIONCOUNT1 MAINWINDOW 51 FINDBYID2 OPTION1", "3 0 "},
      {"MAINWINDOW 51 FINDBYID2 2 SETOPTION2 MAINWINDOW 51 FINDBYID2 OPTION1", "2 "},
      {"MAINWINDOW 51 FINDBYID2 3 SETOPTION2 MAINWINDOW 51 FINDBYID2 -1 SETOPTION2 DEPTH", "BADARG BADARG 0 "},
      {"MAINWINDOW 51 FINDBYID2 2147483647 SETOPTION2 MAINWINDOW 51 FINDBYID2 OPTION1", "BADARG 2 "},
      {"MAINWINDOW 52 FINDBYID2 OPTIONCOUNT1 MAINWINDOW 52 FINDBYID2 0 SETOPTION2 DEPTH", "WRONGTYPE WRONGTYPE 0 "},
  };
  for (const Case& k : cases) EXPECT_EQ(Ask(k.line), k.reply) << k.line;
  EXPECT_EQ(ButtOf(flyout)->choice, 2);
  EXPECT_EQ(clicks, std::vector<WPARAM>({MAKEWPARAM(51, kButtClick)}));
  Override() = nullptr;
}

// ISCHECKED1 reads a toggle button's own state: an undetermined one (a
// selection of mixed settings) answers 2.
TEST_F(ListenerTmsTest, ToggleButtonsAnswerTheirStateAndTwoWhenUndetermined) {
  RegisterButt();
  HWND toggle = MainControl(Top(), "Butt", 53, 0, "Lock");
  ASSERT_NE(ButtOf(toggle), nullptr);
  const struct {
    int checked;
    const char* reply;
  } kCases[] = {{1, "1 "}, {0, "0 "}, {-1, "2 "}, {5, "1 "}};
  for (const auto& c : kCases) {
    ButtOf(toggle)->checked = c.checked;
    EXPECT_EQ(Ask("MAINWINDOW 53 FINDBYID2 ISCHECKED1"), c.reply) << c.checked;
  }
}

// SETOPTION2 picks a tab as a click does (the parent hears of the change);
// a tab the strip does not have is refused and changes nothing.
TEST_F(ListenerTmsTest, TabsArePickedAsAClickPicksThem) {
  RegisterTabber();
  HWND main = Top();
  HWND tabs = MainControl(main, "Tabber", 61);
  ASSERT_NE(tabs, nullptr);
  for (const char* label : {"Alpha", "Beta", "Gamma"}) {
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(label);
    SendMessage(tabs, TCM_INSERTITEM, 99, reinterpret_cast<LPARAM>(&item));
  }
  std::vector<int> changes;
  Override() = [&](HWND w, UINT msg, WPARAM, LPARAM lp, LRESULT*) {
    if (w != main || msg != WM_NOTIFY) return false;
    const NMHDR* h = reinterpret_cast<const NMHDR*>(lp);
    if (h->hwndFrom == tabs && static_cast<int>(h->code) == TCN_SELCHANGE)
      changes.push_back(static_cast<int>(SendMessage(tabs, TCM_GETCURSEL, 0, 0)));
    return false;
  };
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"MAINWINDOW 61 FINDBYID2 2 SETOPTION2 MAINWINDOW 61 FINDBYID2 OPTION1", "2 "},
      {"MAINWINDOW 61 FINDBYID2 3 SETOPTION2 MAINWINDOW 61 FINDBYID2 OPTION1 DEPTH", "BADARG 2 0 "},
      {"MAINWINDOW 61 FINDBYID2 -1 SETOPTION2 MAINWINDOW 61 FINDBYID2 0 SETOPTION2 MAINWINDOW 61 FINDBYID2 OPTION1",
       "BADARG 0 "},
      {"MAINWINDOW 61 FINDBYID2 OPTIONCOUNT1 MAINWINDOW 61 FINDBYID2 ISCHECKED1 DEPTH", "WRONGTYPE WRONGTYPE 0 "},
  };
  for (const Case& k : cases) EXPECT_EQ(Ask(k.line), k.reply) << k.line;
  EXPECT_EQ(changes, std::vector<int>({2, 0}));
  Override() = nullptr;
}

// A script menu id is sent when the catalogue has its entry.
TEST_F(ListenerTmsTest, ScriptMenuIdsOfCatalogueEntriesAreSent) {
  MainWindowRecordingCommands();
  ScriptEntry tool;
  tool.title = "Tool";
  ToolList.Add(&tool);
  EXPECT_EQ(Ask("54000 CLICKMENUID1 54001 CLICKMENUID1 52000 CLICKMENUID1 DEPTH"), "BADARG BADARG 0 ");
  ToolList.Clear();
  EXPECT_EQ(commands, std::vector<WPARAM>({54000}));
  Override() = nullptr;
}

// Every kind made by CREATENEWTMSvar goes again with DELETETMS2, leaving
// its table as it was.
TEST_F(ListenerTmsTest, EachKindIsMadeAndDeletedInItsTable) {
  scene->Begin("Begin() at listenertms_test");
  struct Case {
    const char* pushed;  // the extra integer, if the kind takes one
    const char* kind;
    int table;
  } cases[] = {
      {"", "OBJ", A_OBJ},       {"0", "TRK", A_TRACKER}, {"1", "PHASE", A_PHASE},     {"", "MESH", A_MESH},
      {"", "NOTE", A_NOTE},     {"", "LIGHT", A_LIGHT},  {"", "EXTRA", A_HELPER},     {"0", "SPLINE", A_SPLINE},
      {"0", "STOREPREP", A_PREPSET},
  };
  for (const Case& k : cases) {
    const int before = scene->GetSafeCount(k.table);
    const std::string made = Ask(std::string(k.pushed) + " \"" + k.kind + "\" CREATENEWTMSvar");
    ASSERT_EQ(made, std::to_string(before) + " ") << k.kind;
    EXPECT_EQ(scene->GetSafeCount(k.table), before + 1) << k.kind;
    const std::string deleted = Ask(std::to_string(before) + " \"" + k.kind + "\" DELETETMS2 DEPTH");
    EXPECT_EQ(deleted, std::string(k.table == A_OBJ ? "1 " : "") + "0 ") << k.kind;
    EXPECT_EQ(scene->GetSafeCount(k.table), before) << k.kind;
  }
  scene->Accept("kinds");
}

}  // namespace
