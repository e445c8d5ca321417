// Every command word with refused arguments answers "BADARG " and changes
// nothing: the cases come from the word table itself, so a new word is
// covered by the table the day it is added.
#include "script/listenerargs.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/assert.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"
#include "scene/tests/scenefixture.h"
#include "script/listener.h"
#include "script/listenercmd.h"
#include "script/listenersnoop.h"
#include "script/listenerwords.h"
#include "script/listeneractions.h"
#include "script/tests/listenerclient.h"
#include "script/tests/listeneronloop.h"
#include "script/tests/solvedscene.h"
#include "script/tests/listenerwordtest.h"

namespace {

// The program's main menu in its resources.
constexpr int kMainMenuResource = 101;

// What a word could change that a client or the user would see: the scene's
// tree, its undo state and settings, the client's holds and script
// settings, the main window, its menu and the working folder.
struct Seen {
  std::unique_ptr<NodeHdr> tree;
  std::vector<long long> numbers;
  std::vector<std::string> texts;
};

class ListenerArgsTest : public ListenerWordTest {
 protected:
  void SetUp() override {
    ListenerWordTest::SetUp();
    main = Top();
    scene->mainWindow = main;
    SetMenu(main, CreatePopupMenu());  // an empty bar, which the menu words would fill
    // An open change of the client's, as words that write or close one need.
    scene->Begin("Begin() at listenerargs_test");
    client.sceneHold = 1;
  }
  void TearDown() override {
    client.sceneHold = 0;
    ListenerWordTest::TearDown();
  }

  Seen Look() {
    Seen s;
    s.tree.reset(scene->root->Clone());
    RECT r{};
    GetWindowRect(main, &r);
    s.numbers = {scene->undoable.Count(),
                 scene->redoable.Count(),
                 scene->pending.Count(),
                 scene->holding,
                 scene->substart,
                 scene->unsavedChanges,
                 scene->currentFrame,
                 scene->playStart,
                 scene->playStop,
                 scene->playState.load(),
                 scene->viewFlags,
                 scene->taffyFlags,
                 scene->activeObject.row,
                 scene->currentPanel,
                 scene->floatPanel,
                 scene->roomIndex,
                 scene->flashTrackers.Count(),
                 static_cast<long long>(scene->ui.pbRate * 1e6),
                 client.lockDepth,
                 client.sceneHold,
                 client.prefHold,
                 client.scriptFrame,
                 client.scriptAxisMode,
                 client.scriptRotOrder,
                 client.scriptRecalc,
                 client.handshake.load(),
                 r.left,
                 r.top,
                 r.right,
                 r.bottom,
                 IsWindowVisible(main),
                 GetMenuItemCount(GetMenu(main)),
                 CountConnectedListenerClients()};
    char title[256] = "", cwd[4096] = "";
    GetWindowText(main, title, sizeof title);
    s.texts = {scene->fileName.Text(), scene->layoutName.Text(), title,
               getcwd(cwd, sizeof cwd) ? cwd : ""};
    return s;
  }
  void ExpectSame(const Seen& before, const std::string& line) {
    const Seen after = Look();
    std::string why;
    EXPECT_TRUE(scenefixture::SameTree(before.tree.get(), after.tree.get(), &why))
        << line << ": " << why;
    EXPECT_EQ(before.numbers, after.numbers) << line;
    EXPECT_EQ(before.texts, after.texts) << line;
  }

  // Runs the line, whose word's arguments are refused: the reply alone,
  // the arguments gone (those of a line with none, none), a refused item
  // for each result the word would have left, the 77 below kept, and
  // nothing else changed.
  void ExpectRefused(const std::string& line, const ListenerWordArgs& a, bool none, const std::string& reply) {
    ListenerPop(&client, static_cast<int>(client.stack.size()));
    const Seen before = Look();
    EXPECT_EQ(Ask(line), reply) << line;
    ExpectSame(before, line);
    const size_t kept = none ? 0 : 1 + a.kinds.size() - a.pops;
    ASSERT_EQ(client.stack.size(), kept + a.leaves) << line;
    if (!none) {
      EXPECT_EQ(client.stack[0].kind == kItemInt ? client.stack[0].i : -1, 77) << line;
    }
    for (size_t k = kept; k < client.stack.size(); ++k)
      EXPECT_EQ(client.stack[k].kind, kItemNone) << line;
  }

  HWND main = nullptr;
};

// A value of that kind, as a script writes it.
std::string Fitting(char kind) {
  switch (std::tolower(static_cast<unsigned char>(kind))) {
    case 'd':
      return "1.5";
    case 's':
      return "\"Open\"";
    case 'a':
      return "7";
    case 'w':
      return "MAINWINDOW";
    case 'm':
      return "TOPMENU";
    default:
      return "0";  // i, n
  }
}

// A value of another kind.
std::string Wrong(char kind) {
  switch (std::tolower(static_cast<unsigned char>(kind))) {
    case 'i':
    case 'n':
      return "\"x\"";
    case 'd':
      return "2";
    case 'a':
      return "MAINWINDOW";
    default:
      return "5";  // s, w, m
  }
}

std::string NameOf(int code) {
  for (const ListenerNameEntry& e : kListenerNames)
    if (e.code == code && e.flags != kNamedConstant) return e.name;
  return {};
}

TEST_F(ListenerArgsTest, EveryWordNamesAsManyArgumentsAsItsNameSays) {
  for (int code = 0; code < kListenerCommandCount; ++code) {
    const std::string name = NameOf(code);
    ASSERT_FALSE(name.empty()) << code;
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    if (digits == name.size()) continue;  // the name gives no count
    const ListenerWordArgs a = ListenerArgsOf(code);
    // DUPL1, POP1 and RETRIEVE1 take any item, or none, and check it themselves.
    if (a.kinds.empty() && (name == "DUPL1" || name == "POP1" || name == "RETRIEVE1")) continue;
    EXPECT_EQ(std::to_string(a.kinds.size()), name.substr(digits)) << name;
  }
}

// Each argument in turn of another kind (the others fitting, a value of the
// client's below them), then none at all: "BADARG " alone, the arguments
// gone, a refused item for each result the word would have left, the value
// below kept, and nothing else changed.
TEST_F(ListenerArgsTest, EveryWordWithRefusedArgumentsAnswersBadargAndChangesNothing) {
  int cases = 0;
  for (int code = 0; code < kListenerCommandCount; ++code) {
    const ListenerWordArgs a = ListenerArgsOf(code);
    if (a.kinds.empty()) continue;
    const std::string name = NameOf(code);
    for (size_t bad = 0; bad <= a.kinds.size(); ++bad) {
      const bool none = bad == a.kinds.size();
      std::string line;
      if (!none) {
        line = "77 ";
        for (size_t k = 0; k < a.kinds.size(); ++k)
          line += (k == bad ? Wrong(a.kinds[k]) : Fitting(a.kinds[k])) + " ";
      }
      line += name;
      ExpectRefused(line, a, none, "BADARG ");
      ++cases;
    }
  }
  EXPECT_GT(cases, kListenerCommandCount);
}

// Values no word may take: number tokens past the type's range, with a
// tail (a prefix is no number), not finite or too small to keep their
// digits, and texts past the bound, which the tokenizer leaves as refused
// items; a text holding a zero byte, which every word would cut.
struct Untaken {
  std::string token;
};
std::vector<Untaken> UntakenValues(char kind) {
  const std::vector<Untaken> whole = {{"2147483648"}, {"-2147483649"}, {"99999999999999999999"},
                                      {"1e999"}, {"0x10"}, {"7abc"}, {"_x"}, {std::string(kListenerMaxToken + 1, '7')}};
  const std::vector<Untaken> real = {{"1.5e999"}, {"-1.0e309"}, {"1.0e-320"}, {"2.5x"}, {"0x1.8p1"}};
  const Untaken cut{std::string("\"Op\0en\"", 7)};
  const Untaken past{"\"" + std::string(kListenerMaxString + 1, 'p') + "\""};
  switch (std::tolower(static_cast<unsigned char>(kind))) {
    case 'i': return whole;
    case 'd': return real;
    case 'n': return {whole[0], whole[3], whole[4], real[0], real[2]};
    case 'a': return {whole[0], whole[4], real[0], real[2], cut, past};
    case 's': return {cut, past};
    default: return {};
  }
}

// Each number or text argument in turn given as a value no word takes, the
// others fitting: the word refuses it, in one "BADARG " that answers for
// the value too, and does not run with a 0, a prefix or a cut text in its
// place.
TEST_F(ListenerArgsTest, EveryWordRefusesAValueItCannotTakeWhole) {
  int cases = 0;
  for (int code = 0; code < kListenerCommandCount; ++code) {
    const ListenerWordArgs a = ListenerArgsOf(code);
    const std::string name = NameOf(code);
    for (size_t bad = 0; bad < a.kinds.size(); ++bad) {
      for (const Untaken& u : UntakenValues(a.kinds[bad])) {
        std::string line = "77 ";
        for (size_t k = 0; k < a.kinds.size(); ++k) line += (k == bad ? u.token : Fitting(a.kinds[k])) + " ";
        ExpectRefused(line + name, a, false, "BADARG ");
        ++cases;
      }
    }
  }
  EXPECT_GT(cases, kListenerCommandCount);
}

struct AssertSeen : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void ThrowAssert(const char* text) { throw AssertSeen(text); }

// Whether the menu or one of its submenus holds a command item of that id.
bool MenuHolds(HMENU menu, int id) {
  for (int k = 0; k < GetMenuItemCount(menu); ++k) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_SUBMENU;
    if (!GetMenuItemInfo(menu, static_cast<UINT>(k), TRUE, &info)) continue;
    if (info.hSubMenu ? MenuHolds(info.hSubMenu, id) : static_cast<int>(info.wID) == id) return true;
  }
  return false;
}

// The commands the program's main window carries out: the menu resource's
// items and the named actions (keys, panel and toolbar buttons). Its
// dispatchers halt the program on any other id (0 above all), as an
// assertion does.
bool MainWindowHas(HMENU resource, int id) {
  if (id <= 0) return false;
  for (int k = 0; k < kActionNameCount; ++k)
    if (ActionsByName()[k].id == id) return true;
  return MenuHolds(resource, id);
}

enum class Staged { kEmpty, kTracked, kSolved };

// Each integer argument in turn given a value outside the table the word
// indexes or inside its range but naming nothing there (0, 1, small ids,
// the gaps between menu ids), the others fitting, under an open change
// and an open preference change, on an empty, a tracked and a solved
// scene, the main window with the program's menus: no word halts the
// program (an assertion, or a command sent to the main window that it does
// not have), and one that answers "BADARG " changed nothing.
TEST_F(ListenerArgsTest, NoIndexOutsideItsTableHaltsAWord) {
  const ParlunePlacement placement = TheParlunePlacement();
  InstallAssertReport({ThrowAssert, nullptr, nullptr});
  HMENU resource = LoadMenu(nullptr, kMainMenuResource);
  ASSERT_TRUE(resource);
  ASSERT_TRUE(MainWindowHas(resource, 40002)) << "File > Open";
  // The words' own tables at the program's start: the main menu as built.
  const auto stage = [&](Staged kind) {
    client.sceneHold = 0;
    if (scene->holding) scene->Cancel();
    if (client.prefHold) TheWFPStore->Cancel();
    client.prefHold = 0;
    NewScene(scene.get());
    scene->mainWindow = main;
    scene->Begin("Begin() at listenerargs_test staging");
    if (kind == Staged::kTracked)
      for (int k = 0; k < 3; ++k) scene->CreateTracker(scene->activeObject.row);
    solvedscene::Truth truth;
    if (kind == Staged::kSolved) {
      ASSERT_TRUE(solvedscene::MakeSolvedScene(*scene, 8, 5, &truth));
    }
    scene->Accept("staged");
    scene->Begin("Begin() at listenerargs_test");
    client.sceneHold = 1;
    TheWFPrefs->Begin("Begin() at listenerargs_test");
    client.prefHold = 1;
    HMENU old = GetMenu(main);
    SetMenu(main, LoadMenu(nullptr, kMainMenuResource));
    if (old) DestroyMenu(old);
  };
  std::vector<std::string> halted;
  int cases = 0;
  for (const Staged kind : {Staged::kEmpty, Staged::kTracked, Staged::kSolved}) {
    const std::string staged = kind == Staged::kEmpty ? "empty" : kind == Staged::kTracked ? "tracked" : "solved";
    for (int code = 0; code < kListenerCommandCount; ++code) {
      const ListenerWordArgs a = ListenerArgsOf(code);
      const std::string name = NameOf(code);
      if (a.kinds.find_first_of("iI") == std::string::npos) continue;
      stage(kind);
      for (size_t bad = 0; bad < a.kinds.size(); ++bad) {
        if (std::tolower(static_cast<unsigned char>(a.kinds[bad])) != 'i') continue;
        for (const char* value : {"-1", "0", "1", "2", "3", "48", "49", "999", "39999", "40001", "65536",
                                  "2147483647", "-2147483648"}) {
          std::string line = "77 ";
          for (size_t k = 0; k < a.kinds.size(); ++k) line += (k == bad ? value : Fitting(a.kinds[k])) + " ";
          line += name;
          const std::string where = staged + " scene: " + line;
          ListenerPop(&client, static_cast<int>(client.stack.size()));
          const Seen before = Look();
          std::string reply;
          Log().clear();
          try {
            reply = Ask(line);
            while (g_main_context_iteration(nullptr, FALSE)) {
            }  // the posted commands reach the window too
          } catch (const AssertSeen& e) {
            halted.push_back(where + ": " + e.what());
            client.out.clear();
            continue;
          }
          for (const Recorded& r : Log())
            if (r.hwnd == main && r.msg == WM_COMMAND && !MainWindowHas(resource, LOWORD(r.wParam)))
              halted.push_back(where + ": the main window was given command " + std::to_string(LOWORD(r.wParam)));
          if (reply.find("BADARG") != std::string::npos) {
            ExpectSame(before, where);
            // One shape for every refusal: the word's whole answer.
            EXPECT_EQ(reply, "BADARG ") << where;
          }
          ++cases;
        }
      }
    }
  }
  InstallAssertReport({});
  DestroyMenu(resource);
  if (client.prefHold) TheWFPStore->Cancel();
  client.prefHold = 0;
  TheParlunePlacement() = placement;
  std::string all;
  for (const std::string& h : halted) all += h.substr(0, h.find('\r')) + "\n";
  EXPECT_TRUE(halted.empty()) << all;
  EXPECT_GT(cases, kListenerCommandCount);
}

// Whatever refused a word (a value the tokenizer could not take, a
// missing or mistyped argument, a check of its own, a reader deep in a
// variable count), its whole answer is one "BADARG ", and a value answers
// nothing until a word takes it.
TEST_F(ListenerArgsTest, ARefusedWordAnswersOneBadargWhateverRefusedIt) {
  const struct {
    const char* line;
    const char* reply;
  } cases[] = {
      {"_x SETFRAME1 DEPTH", "BADARG 0 "},
      {"0x10 1e999 GET2 DEPTH", "BADARG 0 "},
      {"\"\" -1.0 NEWSHOT2 DEPTH", "BADARG 0 "},
      {"\"/no/such.jpg\" 1e6 ADDSHOT2 DEPTH", "BADARG 0 "},
      {"99 0 0 0 GETVEC4 DEPTH", "BADARG 0 "},
      {"\"x\" \"TRKOBJ\" FINDIDXBYNAME2 DEPTH", "BADARG 0 "},
      {"_x DEPTH RETRIEVE1 DEPTH", "1 BADARG 0 "},
      {"\"x\" 7abc SETFRAME1 RETRIEVE1", "BADARG \"x\" "},
  };
  for (const auto& k : cases) {
    ListenerPop(&client, static_cast<int>(client.stack.size()));
    const Seen before = Look();
    EXPECT_EQ(Ask(k.line), k.reply) << k.line;
    ExpectSame(before, k.line);
  }
}

// What a setter keeps, its getter gives back whole; what the getter could
// not give back (a scene name past the bound of a reply once ".qmf" is on
// it, a window text past WINDOWNAME1's, a frame past the display's
// coordinates) the setter refuses, changing nothing.
TEST_F(ListenerArgsTest, ASetterRefusesWhatItsGetterCannotGiveBack) {
  const auto quoted = [](size_t n, char ch) { return "\"" + std::string(n, ch) + "\""; };
  const size_t name = kListenerMaxString - 4;  // ".qmf" fills the rest
  struct Case {
    std::string set, get, back;  // back empty: refused
  } cases[] = {
      {quoted(name, 'n') + " SETQMFFILENAME1", "QMFFILENAME", "\"" + std::string(name, 'n') + ".qmf\" "},
      {quoted(name + 1, 'n') + " SETQMFFILENAME1", "", ""},
      {quoted(kListenerMaxString, 'n') + " SETQMFFILENAME1", "", ""},
      {"MAINWINDOW " + quoted(1023, 'w') + " SETWINDOWNAME2", "MAINWINDOW WINDOWNAME1", quoted(1023, 'w') + " "},
      {"MAINWINDOW " + quoted(1024, 'w') + " SETWINDOWNAME2", "", ""},
      {"MAINWINDOW 0 0 40000 20 SETWINDOWPOS5", "", ""},
      {"MAINWINDOW -40000 0 10 20 SETWINDOWPOS5", "", ""},
      {"MAINWINDOW -2147483648 0 2147483647 20 SETWINDOWPOS5", "", ""},
      {"MAINWINDOW 0 0 10 -5 SETWINDOWPOS5", "", ""},
  };
  for (const Case& k : cases) {
    const std::string what = k.set.substr(0, 20) + "... " + std::to_string(k.set.size());
    if (!k.back.empty()) {
      EXPECT_EQ(Ask(k.set), "") << what;
      EXPECT_TRUE(Ask(k.get) == k.back) << what;
      continue;
    }
    const Seen before = Look();
    EXPECT_EQ(Ask(k.set + " DEPTH"), "BADARG 0 ") << what;
    ExpectSame(before, what);
  }
  // An edit control's text, which WINDOWNAME1 reads back too.
  HWND edit = MainControl(main, "EDIT", 41);
  ASSERT_TRUE(edit);
  EXPECT_EQ(Ask("MAINWINDOW 41 FINDBYID2 " + quoted(1024, 'e') + " SETREDIT2 DEPTH"), "BADARG 0 ");
  char text[16] = "";
  GetWindowText(edit, text, sizeof text);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(Ask("MAINWINDOW 41 FINDBYID2 \"e\" SETREDIT2 MAINWINDOW 41 FINDBYID2 WINDOWNAME1"), "\"e\" ");
}

// Arguments of the right kinds that name nothing there is: refused as
// well, where the words once answered success (a view layout's name was
// kept though no layout had it).
TEST_F(ListenerArgsTest, NamesOfNoRoomOrLayoutAreRefused) {
  const ListenerUiHooks old = ListenerUi();
  ListenerUiHooks hooks = old;
  hooks.enterRoom = [](QilI* s, const char* name) {
    if (std::strcmp(name, "Tracking") != 0) return false;
    s->roomIndex = 1;
    return true;
  };
  hooks.enterRoomOfPanel = [](QilI* s, int panel) {
    if (panel != 3) return false;
    s->roomIndex = 2;
    return true;
  };
  hooks.changeViewLayout = [](QilI* s, const char* name) {
    if (std::strcmp(name, "Quad") != 0) return false;
    s->layoutName.Set(name);
    return true;
  };
  hooks.showLayoutInRoom = hooks.changeViewLayout;
  hooks.roomName = nullptr;
  InstallListenerUi(hooks);
  for (const char* line : {"\"x\" SETROOM1", "\"tracking\" SETROOM1", "\"x\" SETVIEW1",
                           "\"\" SETVIEW1", "\"x\" SETROOMWITHVIEW1", "4 SETROOMBYPAN1"}) {
    const Seen before = Look();
    EXPECT_EQ(Ask(std::string(line) + " DEPTH"), "BADARG 0 ") << line;
    ExpectSame(before, line);
  }
  EXPECT_EQ(Ask("\"Tracking\" SETROOM1 \"Quad\" SETVIEW1 VIEW 3 SETROOMBYPAN1 DEPTH"),
            "\"Quad\" 0 ");
  EXPECT_EQ(scene->roomIndex, 2);
  InstallListenerUi(ListenerUiHooks{});
  EXPECT_EQ(Ask("\"Quad\" SETVIEW1 \"Tracking\" SETROOM1 3 SETROOMBYPAN1"), "BADARG BADARG BADARG ")
      << "without the user interface no room or layout is there";
  InstallListenerUi(old);
}

using ListenerArgsConnTest = ListenerOnLoopTest;

// The words that open and close a change, under the lock a client needs for
// them: refused, they leave the change as it was.
TEST_F(ListenerArgsConnTest, ARefusedLabelNeitherOpensNorClosesAChange) {
  OnClients([&] {
    TestListenerClient c;
    ASSERT_TRUE(c.Open(port, kPin));
    EXPECT_EQ(c.Ask("LOCK 5 CONTINUE1 DEPTH"), "BADARG 0 ");
    EXPECT_EQ(c.Ask("CANCEL"), "BADARG ") << "no change was opened";
    EXPECT_EQ(c.Ask("BEGIN 5 ACCEPT1 DEPTH"), "BADARG 0 ");
    EXPECT_EQ(c.Ask("CANCEL UNDOCOUNT"), "0 ") << "the change was still open";
    EXPECT_EQ(c.Ask("\"Label\" CONTINUE1 \"Label\" ACCEPT1 CANCEL UNLOCK"), "BADARG ")
        << "the right ones still work";
  });
  EXPECT_EQ(scene->holding, 0);
}

// Every word refused over a connection, as a client sees it, answers one
// "BADARG ", with the client's lock and without: each argument in turn of
// another kind, and every argument a value the tokenizer could not take.
// The checks made before a word runs (whether it acts on a window behind a
// modal one) refuse nothing of their own: CLICKBUTTON1 with a refused
// window answered "BADARG BADARG ".
TEST_F(ListenerArgsConnTest, EveryWordRefusedOverTheConnectionAnswersOneBadarg) {
  std::vector<std::string> lines;
  std::vector<size_t> depths;
  for (int code = 0; code < kListenerCommandCount; ++code) {
    const ListenerWordArgs a = ListenerArgsOf(code);
    if (a.kinds.empty()) continue;
    const std::string name = NameOf(code);
    const size_t depth = 1 + a.kinds.size() - static_cast<size_t>(a.pops) + static_cast<size_t>(a.leaves);
    std::string untaken = "77 ";
    for (size_t k = 0; k < a.kinds.size(); ++k) untaken += "_x ";
    lines.push_back(untaken + name);
    depths.push_back(depth);
    for (size_t bad = 0; bad < a.kinds.size(); ++bad) {
      std::string line = "77 ";
      for (size_t k = 0; k < a.kinds.size(); ++k) line += (k == bad ? Wrong(a.kinds[k]) : Fitting(a.kinds[k])) + " ";
      lines.push_back(line + name);
      depths.push_back(depth);
    }
  }
  OnClients([&] {
    TestListenerClient c;
    ASSERT_TRUE(c.Open(port, kPin));
    for (const char* lock : {"", "LOCK "}) {
      SCOPED_TRACE(*lock ? "under the client's lock" : "without a lock");
      if (*lock) ASSERT_EQ(c.Ask("LOCK ISLOCKEDBYME"), "1 ");
      for (size_t k = 0; k < lines.size(); ++k)
        EXPECT_EQ(c.Ask("CLEARSTACK " + lines[k] + " DEPTH"), "BADARG " + std::to_string(depths[k]) + " ")
            << lines[k];
      if (*lock) ASSERT_EQ(c.Ask("UNLOCK ISLOCKEDBYME"), "0 ");
    }
  }, 120000);
  EXPECT_EQ(scene->holding, 0);
}

}  // namespace
