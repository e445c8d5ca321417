// The assistant's program run in this process, each case from its command
// line to its end: the case's steps run inside the program's loop once the
// chat window is up, under a window manager and a watchdog.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "assistant/engine/countedsema.h"
#include "assistant/engine/rcllog.h"
#include "assistant/engine/world.h"
#include "assistant/link/qltalker.h"
#include "assistant/link/tests/fakelistener.h"
#include "assistant/link/tests/refusingport.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/chatwindow.h"
#include "assistant/shell/consoleprint.h"
#include "assistant/shell/consolewindow.h"
#include "assistant/shell/engagement.h"
#include "assistant/shell/hotstream.h"
#include "assistant/shell/options.h"
#include "assistant/shell/parlunemain.h"
#include "assistant/shell/speech.h"
#include "assistant/shell/tests/selectiontaker.h"
#include "core/base/folders.h"
#include "platform/controls.h"
#include "platform/geometry.h"
#include "platform/macwindow.h"
#include "platform/message.h"
#include "platform/tests/wintest.h"
#include "platform/tests/xinput.h"
#include "platform/window.h"
#include "script/text/xmlnode.h"
#include "testing/scratch.h"

namespace {

std::function<void(RCLWorld*)> gSteps;
// What a case does to the world before the chat window opens.
std::function<void(RCLWorld*)> gBefore;
RCLWorld* gWorld = nullptr;
bool gStepsRan = false;

gboolean RunSteps(gpointer) {
  if (!TheChatWindow()) return G_SOURCE_CONTINUE;
  gStepsRan = true;
  gSteps(gWorld);
  return G_SOURCE_REMOVE;
}

gboolean Watchdog(gpointer) {
  ADD_FAILURE() << "watchdog: the assistant did not end";
  PostQuitMessage(0);
  return G_SOURCE_REMOVE;
}

void Schedule(RCLWorld* world) {
  gWorld = world;
  if (gBefore) gBefore(world);
  g_timeout_add(50, RunSteps, nullptr);
}

// Runs the program with these words; the steps see the world and end the
// run themselves (or leave that to the watchdog, which fails the case).
int RunParlune(std::vector<const char*> words, std::function<void(RCLWorld*)> steps, bool stepsMustRun = true) {
  // The user folder of this process's runs, gone with the process.
  static const struct UserFolder {
    UserFolder() {
      char folder[] = "/tmp/parlune-test-XXXXXX";
      path = mkdtemp(folder);
    }
    ~UserFolder() { std::filesystem::remove_all(path); }
    std::string path;
  } user;
  setenv("QUILLMERE_USER_FOLDER", user.path.c_str(), 1);
  gSteps = std::move(steps);
  gStepsRan = false;
  ParluneWorldHook = Schedule;
  const guint watchdog = g_timeout_add(20000, Watchdog, nullptr);
  std::vector<char*> argv{const_cast<char*>("parlune")};
  for (const char* w : words) argv.push_back(const_cast<char*>(w));
  const int status = ParluneMain(static_cast<int>(argv.size()), argv.data());
  g_source_remove(watchdog);
  ParluneWorldHook = nullptr;
  gBefore = nullptr;
  if (stepsMustRun) {
    EXPECT_TRUE(gStepsRan);
  }
  return status;
}

// Ends the run the way a typed "exit" does.
void TypeExit(RCLWorld* world) { world->eventQueue->SendInput("exit", kHotTyped); }

RECT WindowRect(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

std::vector<std::string> ListLines(HWND list) {
  std::vector<std::string> lines;
  const int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    std::string line(static_cast<size_t>(SendMessage(list, LB_GETTEXTLEN, i, 0)) + 1, '\0');
    SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
    line.resize(line.size() - 1);
    lines.push_back(line);
  }
  return lines;
}

bool HasLine(HWND list, const std::string& line) {
  for (const std::string& l : ListLines(list))
    if (l == line) return true;
  return false;
}

HWND Item(int id) { return GetDlgItem(TheChatWindow(), id); }

void Submit(const char* text) {
  SetWindowText(Item(kInputLine), text);
  SendMessage(TheChatWindow(), WM_COMMAND, kSendButton, 0);
}

TEST(Program, AtPlacesTheChatWindow) {
  RECT plain{}, placed{};
  EXPECT_EQ(RunParlune({}, [&](RCLWorld* w) { plain = WindowRect(TheChatWindow()); TypeExit(w); }), 0);
  EXPECT_EQ(RunParlune({"-at", "100", "200"}, [&](RCLWorld* w) { placed = WindowRect(TheChatWindow()); TypeExit(w); }),
            0);
  EXPECT_EQ(placed.left, 100);
  EXPECT_EQ(placed.top, 200);
  EXPECT_EQ(placed.right - placed.left, plain.right - plain.left);
  EXPECT_EQ(placed.bottom - placed.top, plain.bottom - plain.top);
}

// Without a place of its own the window opens in the work area's bottom
// right corner, clear of the main program's control panel at the top left;
// one number is no place of its own (give or take the few pixels the
// window manager moves a new window by).
TEST(Program, WithoutAPlaceTheWindowOpensInTheWorkAreasFarCorner) {
  RECT first{}, half{}, area{};
  EXPECT_EQ(RunParlune({}, [&](RCLWorld* w) {
              Pump(300);  // placed by the window manager
              first = WindowRect(TheChatWindow());
              GetWorkAreaAtPoint(POINT{first.left, first.top}, &area);
              TypeExit(w);
            }),
            0);
  EXPECT_EQ(RunParlune({"-at", "100"}, [&](RCLWorld* w) {
              Pump(300);
              half = WindowRect(TheChatWindow());
              TypeExit(w);
            }),
            0);
  EXPECT_NEAR(first.right, area.right, 8);
  EXPECT_NEAR(first.bottom, area.bottom, 8);
  EXPECT_GT(first.left, area.left + (area.right - area.left) / 4) << "clear of the top left";
  EXPECT_NEAR(half.left, first.left, 8);
  EXPECT_NEAR(half.top, first.top, 8);
}

TEST(Program, MinMinimisesAndConsoleOpensFirst) {
  bool iconic = false;
  RunParlune({"-min"}, [&](RCLWorld* w) {
    RunUntil([] { return IsIconic(TheChatWindow()) != 0; });
    iconic = IsIconic(TheChatWindow());
    EXPECT_EQ(TheConsoleWindow(), nullptr);
    TypeExit(w);
  });
  EXPECT_TRUE(iconic);

  RunParlune({"-c", "1"}, [&](RCLWorld* w) {
    HWND console = TheConsoleWindow();
    ASSERT_NE(console, nullptr);
    char title[64] = {};
    GetWindowText(console, title, sizeof title);
    EXPECT_STREQ(title, "Console Window");
    // Windows made later stand before earlier ones in the desktop's list.
    int chatAt = -1, consoleAt = -1, k = 0;
    for (HWND c = GetWindow(GetDesktopWindow(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT), ++k) {
      if (c == TheChatWindow()) chatAt = k;
      if (c == console) consoleAt = k;
    }
    EXPECT_LT(chatAt, consoleAt);
    TypeExit(w);
  });
  EXPECT_EQ(TheConsoleWindow(), nullptr) << "the console goes with the program";
}

TEST(Program, ALoneHaltSetsTheFlagAndEveryTextIsQueued) {
  RunParlune({}, [](RCLWorld* w) {
    HWND output = Item(kOutputList);
    Submit("halt now");
    EXPECT_EQ(w->interrupt.load(), 0);
    RunUntil([&] { return HasLine(output, "You [Command 1]: halt now"); });
    Submit("  HALT");
    RunUntil([&] { return HasLine(output, "You [Command 2]:   HALT"); });
    // Taken as a request the halt has nothing left to stop: the flag is
    // down again, and the next request runs.
    RunUntil([&] { return w->interrupt.load() == 0; });
    EXPECT_EQ(w->interrupt.load(), 0);
    Submit("exit");
  });
}

TEST(Program, ExitTypedOnTheKeyboardEndsIt) {
  EXPECT_EQ(RunParlune({}, [](RCLWorld*) {
              Pump(300);  // mapped and placed by the window manager
              const RECT r = WindowRect(Item(kInputLine));
              ASSERT_TRUE(FakeClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2));
              Pump(200);
              // Return last: the default button, Send.
              for (unsigned long key : {0x65ul, 0x78ul, 0x69ul, 0x74ul, 0xff0dul}) {
                FakeKeyTransition(key, true);
                FakeKeyTransition(key, false);
                Pump(20);
              }
            }),
            0);
}

// The engine stopped, so the test reads what the window queues.
void StopEngine(RCLWorld* w) {
  w->running = 0;
  w->eventQueue->SendInput(nullptr, kHotChatGone);
  ASSERT_TRUE(w->threadDone->Wait(5000));
  w->threadDone->Signal();  // for the program's own wait at its end
  while (HotLine* e = w->eventQueue->TakePending()) delete e;
}

TEST(ChatWindow, ControlArrowsGoToTheEngineAndEscapeKeepsTheWindow) {
  EXPECT_EQ(RunParlune({}, [](RCLWorld* w) {
              StopEngine(w);
              Pump(300);
              HWND input = Item(kInputLine);
              SetWindowText(input, "kept");
              SetFocus(input);
              FakeKey(input, 0xff52, true);   // Control+Up
              FakeKey(input, 0xff54, true);   // Control+Down
              FakeKey(input, 0xff1b, false);  // Escape
              std::vector<int> keys;
              RunUntil([&] {
                while (HotLine* e = w->eventQueue->TakePending()) {
                  if (e->kind == kHotSpecialKey) keys.push_back(e->value);
                  delete e;
                }
                return keys.size() >= 2;
              });
              Pump(100);
              EXPECT_EQ(keys, (std::vector<int>{VK_UP, VK_DOWN}));
              EXPECT_TRUE(IsWindowVisible(TheChatWindow()));
              Str text;
              GetWindowRString(TheChatWindow(), kInputLine, text);
              EXPECT_STREQ(text.Text(), "kept");
              ReqStopChat();
            }),
            0);
}

// With the engine running and no main program, Escape in the input line
// leaves the window and the assistant as they were: a sentence typed after
// it is still answered. The keys typed after Escape arrive after it, so once
// they show, Escape has been handled.
TEST(ChatWindow, EscapeWithTheEngineRunningEndsNothing) {
  bool answered = false, shown = false;
  EXPECT_EQ(RunParlune({},
                       [&](RCLWorld*) {
                         Pump(300);  // mapped and placed by the window manager
                         HWND input = Item(kInputLine);
                         SetWindowText(input, "");
                         SetFocus(input);
                         FakeKey(input, 0xff1b, false);  // Escape
                         FakeKey(input, 'h', false);
                         FakeKey(input, 'i', false);
                         RunUntil([&] {
                           Str text;
                           GetWindowRString(TheChatWindow(), kInputLine, text);
                           return std::strcmp(text.Text(), "hi") == 0;
                         });
                         SendMessage(TheChatWindow(), WM_COMMAND, kSendButton, 0);
                         answered = RunUntil([&] {
                           return TheChatWindow() &&
                                  HasLine(Item(kOutputList), "You [Command 1]: hi");
                         });
                         shown = TheChatWindow() && IsWindowVisible(TheChatWindow()) &&
                                 !IsIconic(TheChatWindow());
                         if (TheChatWindow()) Submit("exit");
                       }),
            0);
  EXPECT_TRUE(answered) << "the assistant ended or stopped answering after Escape";
  EXPECT_TRUE(shown);
}

// Events queued before the engine thread starts wait for it: a rules file
// given with -run that says "exit" ends the program by itself.
// With the session log on when the chat window opens, the sentence a crashed
// run left behind joins the log (no server is named, so nothing is sent).
TEST(Program, WithTheSessionLogOnTheCrashedRunsSentenceJoinsTheLog) {
  unsetenv("QUILLMERE_PARLUNE_SERVER");
  gBefore = [](RCLWorld* w) {
    w->log->enabled = 1;
    FILE* f = std::fopen((std::string(UserFolder) + "/lastcmd.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("what is 1 plus 2\n", f);
    std::fclose(f);
  };
  std::string command;
  RunParlune({}, [&](RCLWorld* w) {
    if (XmlNode* crash = w->log->crash) {
      Str tag, text;
      if (crash->ChildCount() > 0) crash->GetChildTagText(0, tag, text);
      command = text.Text();
    }
    TypeExit(w);
  });
  EXPECT_EQ(command, "what is 1 plus 2\n");
}

TEST(Program, ARunFileRunsOnceTheEngineStarts) {
  std::string file = ScratchPath("parlune-run-XXXXXX");
  char* path = file.data();
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "exit\n", 5), 5);
  close(fd);
  EXPECT_EQ(RunParlune({"-run", path}, [](RCLWorld*) {}, false), 0);
  unlink(path);
}

TEST(Program, TheCloseBoxUnconnectedEndsIt) {
  EXPECT_EQ(RunParlune({}, [](RCLWorld*) { SendMessage(TheChatWindow(), WM_CLOSE, 0, 0); }), 0);
}

// Keys typed as a person types them, through the X server, into whatever
// holds the keyboard; a line feed is Return.
void TypeKeys(const char* text) {
  for (const char* p = text; *p; ++p) {
    const unsigned long key = *p == '\n' ? 0xff0dul : static_cast<unsigned char>(*p);
    FakeKeyTransition(key, true);
    FakeKeyTransition(key, false);
    Pump(20);
  }
}

// The widget that takes the input line's keys, and whether it has them.
GtkWidget* InputText() {
  return gtk_bin_get_child(GTK_BIN(static_cast<GtkWidget*>(Item(kInputLine)->userData2)));
}
bool InputHoldsKeyboard() {
  GtkWindow* top = GTK_WINDOW(gtk_widget_get_toplevel(InputText()));
  return gtk_window_is_active(top) && gtk_window_get_focus(top) == InputText();
}

// A procedure that says its number and jumps back to its first step,
// taught and then run from the keyboard: it runs until it is stopped.
void StartSpinning() {
  HWND output = Item(kOutputList);
  for (const char* line : {"to spin a number", "say the number", "go to step 1", "finish"})
    Submit(line);
  ASSERT_TRUE(RunUntil([&] { return HasLine(output, "You [Command 4]: finish"); }));
  Pump(300);  // mapped and placed by the window manager
  const RECT r = WindowRect(Item(kInputLine));
  ASSERT_TRUE(FakeClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  ASSERT_TRUE(RunUntil(InputHoldsKeyboard));
  TypeKeys("spin 3\n");
  ASSERT_TRUE(RunUntil([&] { return HasLine(output, "You [Command 5]: spin 3"); }));
  Pump(300);
  EXPECT_TRUE(InputHoldsKeyboard())
      << "the keys of the next sentence go to the input line while the procedure runs";
}

// The shipped ground rules, read into the program's world before its
// window opens: a copy in the user folder, for the world is saved where it
// was read.
void WithGroundRules(RCLWorld* w) {
  const std::filesystem::path copy =
      std::filesystem::path(UserFolder) / "ground" / "parlune_ground_rules.xml";
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy_file(QM_GROUND_RULES_DIR "/parlune_ground_rules.xml", copy,
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(w->LoadXML(copy.c_str()), 1);
}

bool InputShowsASelection() {
  GtkTextIter start, end;
  return gtk_text_buffer_get_selection_bounds(gtk_text_view_get_buffer(GTK_TEXT_VIEW(InputText())),
                                              &start, &end);
}

int LinesHolding(const std::string& text) {
  int n = 0;
  for (const std::string& l : ListLines(Item(kOutputList))) n += l.find(text) != std::string::npos;
  return n;
}

// A sentence given back selected is replaced by the next typing key, also
// once another program took the selection away from the line (which shows
// none then): the next sentence is answered alone. A cursor key keeps the
// given-back text for editing.
TEST(ChatWindow, TheNextKeysReplaceAGivenBackSentenceWhoeverTakesTheSelection) {
  gBefore = WithGroundRules;
  RunParlune({}, [](RCLWorld*) {
    Pump(300);  // mapped and placed by the window manager
    const RECT r = WindowRect(Item(kInputLine));
    ASSERT_TRUE(FakeClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    ASSERT_TRUE(RunUntil(InputHoldsKeyboard));
    const struct {
      const char* failed;
      unsigned long firstKey;  // a keysym pressed first, or 0
      bool clickWithin;        // the line clicked within its text first
      const char* keys;
      const char* asked;
      const char* answer;
    } kCases[] = {
        {"what is 2 plux 2", 0, false, "what is 9 minus 1\n", ": what is 9 minus 1", "]: 8"},
        {"frobnicate 4", 0xff08 /* BackSpace */, false, "say 6\n", ": say 6", "]: 6"},
        {"what is 2 plus", 0xff57 /* End */, false, " 3\n", ": what is 2 plus 3", "]: 5"},
        // The old text kept, the keys put into it: one line holds both.
        {"what is 3 plus", 0, true, "zz\n", "is 3 plus", "zz"},
    };
    int failures = 0;
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.failed);
      Submit(c.failed);
      ++failures;
      ASSERT_TRUE(RunUntil([&] {
        return LinesHolding("]: Sorry, I don't understand") == failures;
      })) << testing::PrintToString(ListLines(Item(kOutputList)));
      Pump(300);  // the line given back
      Str text;
      GetWindowRString(TheChatWindow(), kInputLine, text);
      ASSERT_STREQ(text.Text(), c.failed);
      SelectionTaker other;
      ASSERT_TRUE(other.Holds());
      ASSERT_TRUE(RunUntil([] { return !InputShowsASelection(); }))
          << "the line kept its selection";
      if (c.firstKey) FakeKey(Item(kInputLine), c.firstKey, false);
      if (c.clickWithin) {
        const RECT line = WindowRect(Item(kInputLine));
        // On the text's line, a few characters in.
        ASSERT_TRUE(FakeClickAt(line.left + 30, line.top + 10));
        Pump(200);
      }
      TypeKeys(c.keys);
      EXPECT_TRUE(RunUntil([&] {
        if (!c.clickWithin) return LinesHolding(c.asked) == 1 && LinesHolding(c.answer) >= 1;
        for (const std::string& l : ListLines(Item(kOutputList)))
          if (l.find(c.asked) != std::string::npos && l.find(c.answer) != std::string::npos)
            return true;
        return false;
      })) << testing::PrintToString(ListLines(Item(kOutputList)));
    }
    Submit("exit");
  });
}

// A command that gave no value (a copy written, speech turned off) has no
// result to be used, in a sum as alone: what it took in (its file name, an
// earlier command's value) is none.
TEST(Program, ACommandWithoutAValueHasNoResult) {
  gBefore = WithGroundRules;
  const std::string copy = std::filesystem::path(testing::TempDir()) / "no_result_chat.txt";
  RunParlune({}, [&](RCLWorld*) {
    const std::string copying = "copy conversation `" + copy + "`";
    const struct {
      const char* typed;
      const char* said;  // null: not looked at
    } kCases[] = {
        {"what is 1 plus 2", nullptr},
        {"speech off", nullptr},
        {"what is the result of command 2 times 2", "no result available for that command"},
        {copying.c_str(), nullptr},
        {"what is the result of command 4 times 2", "no result available for that command"},
        {"what is the result of command 4", "no result available for that command"},
        {"what is the result of command 1 times 2", "6"},
    };
    int number = 0;
    for (const auto& c : kCases) {
      Submit(c.typed);
      const std::string answer = "Parlune[" + std::to_string(++number) + "]: ";
      EXPECT_TRUE(RunUntil([&] { return LinesHolding(answer) >= 1; })) << c.typed;
      if (!c.said) continue;
      EXPECT_EQ(LinesHolding(answer + c.said), 1)
          << c.typed << testing::PrintToString(ListLines(Item(kOutputList)));
    }
    Submit("exit");
  });
  std::filesystem::remove(copy);
}

// The keyboard stays in the input line while a request runs: "halt" typed
// there stops a procedure that loops, and the next sentence is answered.
TEST(Program, AHaltTypedWhileAProcedureLoopsStopsIt) {
  gBefore = WithGroundRules;
  RunParlune({}, [](RCLWorld* w) {
    StartSpinning();
    HWND output = Item(kOutputList);
    TypeKeys("halt\n");
    EXPECT_TRUE(RunUntil([&] { return HasLine(output, "You [Command 6]: halt"); }))
        << "the halt was taken";
    TypeKeys("what is 6 times 7\n");
    EXPECT_TRUE(RunUntil([&] { return HasLine(output, "Parlune[7]: 42"); }))
        << "the next sentence was answered";
    Submit("exit");
  });
}

// A sentence sent while a procedure loops waits for the engine; the keys
// typed next replace it in the input line, so the "halt" after it stops the
// loop and both are answered in turn.
TEST(Program, ASentenceSentWhileTheEngineIsBusyGivesWayToTheHalt) {
  gBefore = WithGroundRules;
  RunParlune({}, [](RCLWorld*) {
    StartSpinning();
    HWND output = Item(kOutputList);
    TypeKeys("what is 2 plus 2\n");
    TypeKeys("halt\n");
    EXPECT_TRUE(RunUntil([&] { return HasLine(output, "You [Command 7]: halt"); }))
        << "the halt was taken after the sentence sent before it";
    EXPECT_TRUE(HasLine(output, "You [Command 6]: what is 2 plus 2"));
    EXPECT_TRUE(HasLine(output, "Parlune[6]: 4"));
    // A halt the keys never made stops the loop for the program's end.
    if (!HasLine(output, "You [Command 7]: halt")) Submit("halt");
    Submit("exit");
  });
}

// Escape with the keyboard on the answers list or on Send ends nothing:
// alone the assistant goes on answering, linked its window stays up (the
// close box minimises it there).
TEST(ChatWindow, EscapeOnTheAnswersListOrSendEndsNothing) {
  for (const bool linked : {false, true}) {
    for (const int id : {kOutputList, kSendButton}) {
      FakeListener main;
      const std::string port = std::to_string(main.port());
      std::vector<const char*> words;
      if (linked) words = {"-port", port.c_str(), "-pin", "x"};
      bool answered = false, shown = false;
      EXPECT_EQ(RunParlune(words,
                           [&](RCLWorld* w) {
                             if (linked) {
                               ASSERT_TRUE(RunUntil([&] { return w->face && w->face->IsConnected(); }));
                             }
                             Pump(300);  // mapped and placed by the window manager
                             HWND control = Item(id);
                             SetFocus(control);
                             ASSERT_TRUE(RunUntil([&] { return GetFocus() == control; }));
                             FakeKey(control, 0xff1b, false);  // Escape
                             Pump(300);
                             if (TheChatWindow()) Submit("say 5");
                             answered = RunUntil([&] {
                               return TheChatWindow() && HasLine(Item(kOutputList), "You [Command 1]: say 5");
                             });
                             shown = TheChatWindow() && IsWindowVisible(TheChatWindow()) &&
                                     !IsIconic(TheChatWindow());
                             if (TheChatWindow()) Submit("exit");
                           }),
                0);
      EXPECT_TRUE(answered) << "linked " << linked << " control " << id;
      EXPECT_TRUE(shown) << "linked " << linked << " control " << id;
    }
  }
}

// The close box stops what runs, and the assistant ends.
TEST(Program, TheCloseBoxEndsItWhileAProcedureLoops) {
  gBefore = WithGroundRules;
  EXPECT_EQ(RunParlune({},
                       [](RCLWorld*) {
                         StartSpinning();
                         SendMessage(TheChatWindow(), WM_CLOSE, 0, 0);
                       }),
            0);
}

TEST(Program, AQuitRequestEndsItAfterTheEngineThread) {
  EXPECT_EQ(RunParlune({}, [](RCLWorld* w) {
              // What the quit procedures do on the engine thread.
              w->running = 0;
              ReqStopChat();
              w->eventQueue->SendInput(nullptr, kHotChatGone);
            }),
            0);
}

// A main program that accepts the link and never answers, or one that
// trickles a blank now and then: the window still opens and says the link
// failed. One that turns the PIN away is said to have refused it.
TEST(Program, AMainProgramThatDoesNotLinkDoesNotHoldTheStartAndTheWindowSaysWhy) {
  const double kept = QLTalker::handshakeSeconds;
  QLTalker::handshakeSeconds = 0.3;
  const struct {
    void (*make)(FakeListener&);
    const char* said;
  } kCases[] = {
      {[](FakeListener& m) { m.GoMuteAtHandshake(); }, kLinkFailedText},
      {[](FakeListener& m) { m.TrickleHandshake("", " ", 40); }, kLinkFailedText},
      {[](FakeListener& m) { m.requiredPin = "right"; }, kPinRefusedText},
  };
  for (const auto& c : kCases) {
    FakeListener main;
    c.make(main);
    const std::string port = std::to_string(main.port());
    EXPECT_EQ(RunParlune({"-port", port.c_str(), "-pin", "x"},
                         [&](RCLWorld*) {
                           HWND output = Item(kOutputList);
                           EXPECT_TRUE(RunUntil([&] { return HasLine(output, c.said); })) << c.said;
                           Submit("exit");
                         }),
              0);
  }
  QLTalker::handshakeSeconds = kept;
}

// Linked by hand with nothing on its port, the window opens and says so:
// once only "Connect failed" went to the standard output.
TEST(Program, WithNothingOnItsPortTheWindowSaysSo) {
  const RefusingPort nothing;
  const std::string port = std::to_string(nothing.port());
  const std::string said = "The link to Quillmere failed: nothing listens on port " + port + ".";
  EXPECT_EQ(RunParlune({"-port", port.c_str(), "-pin", "x"},
                       [&](RCLWorld*) {
                         EXPECT_TRUE(RunUntil([&] { return HasLine(Item(kOutputList), said.c_str()); })) << said;
                         Submit("exit");
                       }),
            0);
}

// A line with bytes that are not UTF-8 is shown, not drawn blank: the bad
// bytes become replacement characters and the rest stays.
TEST(ChatWindow, ALineOfBadBytesShowsThemAsReplacementCharacters) {
  EXPECT_EQ(RunParlune({}, [](RCLWorld* w) {
              HWND output = Item(kOutputList);
              ShowMessage("bad \xff\xfe end");
              ShowMessage("\xe6\x97\xa5\xe6\x9c\xac ok");
              EXPECT_TRUE(RunUntil([&] { return HasLine(output, "bad \xef\xbf\xbd\xef\xbf\xbd end"); }));
              EXPECT_TRUE(HasLine(output, "\xe6\x97\xa5\xe6\x9c\xac ok")) << "good UTF-8 stays as it is";
              TypeExit(w);
            }),
            0);
}

// A long answer reads down the window in rows that fit its width, broken
// at blanks; a wider window takes the rows again, and a copy of the
// conversation keeps the line whole.
TEST(ChatWindow, ALongLineWrapsWithinTheListAndIsCopiedWhole) {
  RunParlune({}, [](RCLWorld* w) {
    std::string line = "Tracker1";
    for (int k = 2; k <= 300; ++k) line += " Tracker" + std::to_string(k);
    HWND output = Item(kOutputList);
    ShowMessage(line.c_str());
    ShowMessage("after");
    ASSERT_TRUE(RunUntil([&] { return HasLine(output, "after"); }));
    std::vector<std::string> rows = ListLines(output);
    rows.pop_back();
    ASSERT_GT(rows.size(), 10u);
    std::string joined;
    for (size_t k = 0; k < rows.size(); ++k) {
      if (k + 1 < rows.size()) {
        EXPECT_EQ(rows[k].back(), ' ') << "broken inside a name: " << rows[k];
      }
      joined += rows[k];
    }
    EXPECT_EQ(joined, line);
    EXPECT_EQ(rows[1].rfind("Tracker", 0), 0u) << rows[1];

    HWND chat = TheChatWindow();
    const RECT frame = WindowRect(chat);
    MoveWindow(chat, frame.left, frame.top, frame.right - frame.left + 400, frame.bottom - frame.top, TRUE);
    EXPECT_TRUE(RunUntil([&] { return ListLines(output).size() < rows.size() + 1; }));
    EXPECT_EQ(ListLines(output).back(), "after");

    const std::string folder = MakeScratchDir("parlune-wrap");
    const std::string copy = folder + "/copy";
    ASSERT_EQ(SendChatWindow(kMsgWriteList, 0, reinterpret_cast<LPARAM>(copy.c_str())), 1);
    FILE* f = std::fopen(copy.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    EXPECT_NE(text.find(line + "\nafter\n"), std::string::npos);
    std::filesystem::remove_all(folder);
    TypeExit(w);
  });
}

// The input line has the keyboard when the window opens, and again after
// a sentence, empty or (a sentence not understood) wholly selected, so the
// next sentence can be typed at once.
TEST(ChatWindow, AfterASentenceTheInputHoldsTheKeyboard) {
  RunParlune({}, [](RCLWorld* w) {
    HWND input = Item(kInputLine);
    auto* scroller = static_cast<GtkWidget*>(input->userData2);
    GtkWidget* text = gtk_bin_get_child(GTK_BIN(scroller));
    GtkWindow* top = GTK_WINDOW(gtk_widget_get_toplevel(scroller));
    EXPECT_TRUE(RunUntil([&] { return gtk_window_get_focus(top) == text; })) << "when the window opens";
    Submit("say 12345");
    EXPECT_TRUE(RunUntil([&] { return ListLines(Item(kOutputList)).size() >= 2; }));
    EXPECT_TRUE(RunUntil([&] { return gtk_window_get_focus(top) == text; }));
    char typed[16] = "x";
    GetWindowText(input, typed, sizeof typed);
    GtkTextIter start, end;
    gtk_text_buffer_get_selection_bounds(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), &start, &end);
    EXPECT_EQ(gtk_text_iter_get_offset(&start), 0) << typed;
    EXPECT_EQ(gtk_text_iter_get_offset(&end), static_cast<int>(std::strlen(typed))) << typed;
    TypeExit(w);
  });
}

// Tab moves the keyboard from control to control, as in a dialog, and
// Shift+Tab back: the input line keeps its text, with no tab put into it.
TEST(ChatWindow, TabAndShiftTabMoveTheKeyboardThroughTheControls) {
  RunParlune({}, [](RCLWorld* w) {
    StopEngine(w);
    Pump(300);
    HWND input = Item(kInputLine);
    SetWindowText(input, "kept");
    SetFocus(input);
    ASSERT_TRUE(RunUntil([&] { return GetFocus() == input; }));
    auto press = [](HWND at, bool shift) {
      if (shift) FakeKeyTransition(kKeysymShiftL, true);
      FakeKey(at, 0xff09);  // Tab
      if (shift) FakeKeyTransition(kKeysymShiftL, false);
    };
    const struct {
      bool shift;
      int to;
    } kSteps[] = {{false, kOutputList}, {false, kSendButton}, {false, kInputLine},
                  {true, kSendButton},  {true, kOutputList},  {true, kInputLine}};
    for (const auto& step : kSteps) {
      HWND from = GetFocus();
      press(from, step.shift);
      EXPECT_TRUE(RunUntil([&] { return GetFocus() == Item(step.to); }))
          << "shift " << step.shift << " to " << step.to << " from " << (from ? from->id : 0);
    }
    Str text;
    GetWindowRString(TheChatWindow(), kInputLine, text);
    EXPECT_STREQ(text.Text(), "kept");
    ReqStopChat();
  });
}

// Every signal whose default ends the process ends the session as SIGTERM
// does: the engine stops, the run ends with status 0 and a rule taught just
// before it (within the rules file's two seconds) is in the rules file. One
// process a signal: the session's end holds for the rest of the process.
class EndSignal : public testing::TestWithParam<int> {};

TEST_P(EndSignal, StopsTheEngineAndKeepsWhatWasTaught) {
  const int signal = GetParam();
  gBefore = WithGroundRules;
  EXPECT_EQ(RunParlune({},
                       [&](RCLWorld*) {
                         Submit("define wave as echo hi");
                         EXPECT_TRUE(RunUntil([&] {
                           return HasLine(Item(kOutputList),
                                          "You [Command 1]: define wave as echo hi");
                         }));
                         EXPECT_TRUE(RunUntil([&] {
                           for (const std::string& l : ListLines(Item(kOutputList)))
                             if (l.rfind("Parlune[1]: ", 0) == 0) return true;
                           return false;
                         })) << "the rule was taught";
                         raise(signal);
                       }),
            0);
  const std::string file = std::string(UserFolder) + "/ground/parlune_my_rules.plu";
  std::FILE* f = std::fopen(file.c_str(), "r");
  ASSERT_TRUE(f) << file;
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  EXPECT_NE(text.find("define \"wave\" "), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Program, EndSignal,
                         testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                         SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR, SIGSTKFLT,
                                         SIGIO, SIGRTMIN, SIGRTMIN + 3, SIGRTMAX),
                         [](const testing::TestParamInfo<int>& info) {
                           if (info.param >= SIGRTMIN) return "RTMIN_" + std::to_string(info.param - SIGRTMIN);
                           std::string name = sigabbrev_np(info.param);
                           return name;
                         });

TEST(ChatWindow, GrowingMovesSendAndPlacementRestores) {
  RunParlune({}, [](RCLWorld* w) {
    HWND chat = TheChatWindow();
    const RECT send = WindowRect(Item(kSendButton));
    const RECT input = WindowRect(Item(kInputLine));
    const RECT frame = WindowRect(chat);
    MoveWindow(chat, frame.left, frame.top, frame.right - frame.left + 100, frame.bottom - frame.top + 50, TRUE);
    RunUntil([&] { return WindowRect(Item(kSendButton)).left != send.left; });
    const RECT moved = WindowRect(Item(kSendButton));
    EXPECT_EQ(moved.left - send.left, 100);
    EXPECT_EQ(moved.top - send.top, 50);
    const RECT stretched = WindowRect(Item(kInputLine));
    EXPECT_EQ(stretched.right - stretched.left, input.right - input.left + 100);
    EXPECT_EQ(stretched.bottom - stretched.top, input.bottom - input.top);

    ShowWindow(chat, SW_MAXIMIZE);
    RunUntil([&] { return IsZoomed(chat) != 0; });
    TheChatList()->SendLine("10,20", kChatPlacement);  // not five numbers: nothing
    TheChatList()->SendLine("10,20,810,420,0", kChatPlacement);
    RunUntil([&] {
      const RECT r = WindowRect(chat);
      return !IsZoomed(chat) && r.left == 10 && r.top == 20 && r.right == 810 && r.bottom == 420;
    });
    EXPECT_FALSE(IsZoomed(chat));
    TypeExit(w);
  });
}

TEST(ConsoleWindow, KeepsTheLast10000Lines) {
  RunParlune({"-c", "1"}, [](RCLWorld* w) {
    for (int i = 1; i <= 10001; ++i) rclprintf("line %d\n", i);
    HWND list = GetDlgItem(TheConsoleWindow(), kOutputList);
    RunUntil([&] { return SendMessage(list, LB_GETCOUNT, 0, 0) == 10000; }, 15000);
    const std::vector<std::string> lines = ListLines(list);
    ASSERT_EQ(lines.size(), 10000u);
    EXPECT_EQ(lines.front(), "line 2");
    EXPECT_EQ(lines.back(), "line 10001");
    TypeExit(w);
  });
}

TEST(ConsoleWindow, ReopensEmptyWhereItWasAndPrintsNothingWhileClosed) {
  RunParlune({"-c", "1"}, [](RCLWorld* w) {
    HWND console = TheConsoleWindow();
    const RECT was = WindowRect(console);
    MoveWindow(console, 300, 260, was.right - was.left, was.bottom - was.top, TRUE);
    RunUntil([&] { return WindowRect(console).left == 300; });
    rclprintf("before\n");
    RunUntil([&] { return HasLine(GetDlgItem(console, kOutputList), "before"); });
    SendMessage(console, WM_CLOSE, 0, 0);
    EXPECT_EQ(TheConsoleWindow(), nullptr);
    const int written = ConsoleLinesWritten();
    rclprintf("while closed\n");
    EXPECT_EQ(ConsoleLinesWritten(), written);
    SendMessage(TheChatWindow(), kMsgOpenConsole, 0, 0);
    console = TheConsoleWindow();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(WindowRect(console).left, 300);
    EXPECT_EQ(WindowRect(console).top, 260);
    Pump(100);
    EXPECT_EQ(SendMessage(GetDlgItem(console, kOutputList), LB_GETCOUNT, 0, 0), 0);
    TypeExit(w);
  });
}

TEST(ChatWindow, WritingTheOutputListFollowsNoLinkAndKeepsTheFilePrivate) {
  RunParlune({}, [](RCLWorld* w) {
    ShowMessage("first\nsecond");
    RunUntil([] { return HasLine(Item(kOutputList), "second"); });
    const std::string folder = MakeScratchDir("parlune-dump");
    const std::string target = std::string(folder) + "/target", link = std::string(folder) + "/link",
                      plain = std::string(folder) + "/plain";
    FILE* f = std::fopen(target.c_str(), "w");
    std::fputs("untouched\n", f);
    std::fclose(f);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // The answer says whether the file was written: the engine's copy
    // procedure reports a refusal.
    EXPECT_EQ(SendMessage(TheChatWindow(), kMsgWriteList, 0, reinterpret_cast<LPARAM>(link.c_str())), 0);
    EXPECT_EQ(SendChatWindow(kMsgWriteList, 0, reinterpret_cast<LPARAM>(plain.c_str())), 1);
    // The console's list while no console is open: an empty file.
    const std::string none = std::string(folder) + "/none";
    SendMessage(TheChatWindow(), kMsgWriteList, 1, reinterpret_cast<LPARAM>(none.c_str()));
    char text[64] = {};
    f = std::fopen(target.c_str(), "r");
    std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_STREQ(text, "untouched\n");
    struct stat st {};
    ASSERT_EQ(stat(plain.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    f = std::fopen(plain.c_str(), "r");
    char all[64] = {};
    std::fread(all, 1, sizeof all - 1, f);
    std::fclose(f);
    EXPECT_STREQ(all, "first\nsecond\n");
    ASSERT_EQ(stat(none.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    std::filesystem::remove_all(folder);
    TypeExit(w);
  });
}

TEST(SetPortAndPin, APortOfThePreferencesRangeAndAFreshPin) {
  RunParlune({}, [](RCLWorld* w) {
    SetPortAndPin(12345);
    const int port = TheParluneOptions.port;
    const std::string pin = TheParluneOptions.pin.Text();
    EXPECT_GE(port, 59200);
    EXPECT_LT(port, 59300);
    EXPECT_EQ(pin.size(), 12u);
    SetPortAndPin(12345);
    EXPECT_NE(pin, TheParluneOptions.pin.Text()) << "the PIN comes from the system's random source";
    TypeExit(w);
  });
}

TEST(SetPortAndPin, PortsLieInTheRange) {
  for (int seed : {0, 1, 0x7FFFFFFF, -1}) {
    for (uint64_t clock : {uint64_t{0}, uint64_t{1} << 40, ~uint64_t{0}, uint64_t{123456789}}) {
      const int port = DrawPortInRange(seed, clock, 59200, 59300);
      EXPECT_GE(port, 59200);
      EXPECT_LT(port, 59300);
    }
  }
}

// A voice that speaks until the test says the text has ended.
struct FakeSink : SpeechSink {
  void Speak(const char* text) override {
    if (speaking) ++overlaps;
    spoken.push_back(text);
    speaking = true;
  }
  bool IsSpeaking() override { return speaking; }
  void Cancel() override {
    speaking = false;
    if (!IsMainThread()) ++offMain;
    ++cancels;
  }
  std::vector<std::string> spoken;
  bool speaking = false;
  int overlaps = 0, cancels = 0, offMain = 0;
};

TEST(Speech, QueuedTextsAreSpokenOneAfterTheOtherNeverOverlapping) {
  FakeSink sink;
  SetSpeechSink(&sink);
  RunParlune({}, [&](RCLWorld* w) {
    TheSpeechList()->SendLine("first", kChatSpeak);
    TheSpeechList()->SendLine("not speech", kChatLine);
    TheSpeechList()->SendLine("second", kChatSpeak);
    RunUntil([&] { return !sink.spoken.empty(); });
    Pump(800);  // three ticks of the speech poll while the first is spoken
    EXPECT_EQ(sink.spoken, std::vector<std::string>{"first"});
    sink.speaking = false;
    RunUntil([&] { return sink.spoken.size() >= 2; });
    sink.speaking = false;
    Pump(600);
    EXPECT_EQ(sink.spoken, (std::vector<std::string>{"first", "second"})) << "other kinds are dropped unspoken";
    EXPECT_EQ(sink.overlaps, 0);
    // A text queued once the poll has stopped starts it again.
    TheSpeechList()->SendLine("third", kChatSpeak);
    RunUntil([&] { return sink.spoken.size() >= 3; });
    EXPECT_EQ(sink.spoken.back(), "third");
    TypeExit(w);
  });
  SetSpeechSink(nullptr);
}

// The engine thread's stop empties the list at once and stops the voice on
// the main thread.
TEST(Speech, StopSpeakingFromTheEngineThreadEmptiesTheListAndStopsOnTheMainThread) {
  FakeSink sink;
  SetSpeechSink(&sink);
  RunParlune({}, [&](RCLWorld* w) {
    TheSpeechList()->SendLine("long answer", kChatSpeak);
    RunUntil([&] { return !sink.spoken.empty(); });
    TheSpeechList()->SendLine("never said", kChatSpeak);
    const int cancels = sink.cancels;
    std::thread([] { StopSpeaking(); }).join();
    RunUntil([&] { return sink.cancels > cancels; });
    sink.speaking = false;
    Pump(600);
    EXPECT_EQ(sink.spoken, std::vector<std::string>{"long answer"});
    EXPECT_EQ(sink.offMain, 0);
    TypeExit(w);
  });
  SetSpeechSink(nullptr);
}

std::atomic<uint64_t> gEngageNow{0};
uint64_t EngageNow() { return gEngageNow.load(); }
void EngageSeconds(double s) { gEngageNow += static_cast<uint64_t>(s * 1e9); }

// The typed sentences the window queued so far.
std::vector<std::string> TypedEvents(RCLWorld* w) {
  std::vector<std::string> typed;
  while (HotLine* e = w->eventQueue->TakePending()) {
    if (e->kind == kHotTyped) typed.push_back(e->name ? e->name : "");
    delete e;
  }
  return typed;
}

// Timer 129 watches the input line: in word mode the line is sent without
// its activation word once it has rested for longer than the delay; in the
// other modes never.
TEST(ChatWindow, WordModeSendsTheLineWithoutItsWordAfterTheDelay) {
  SetEngageClock(EngageNow);
  EngagementDefaults();
  RunParlune({}, [](RCLWorld* w) {
    StopEngine(w);
    HWND input = Item(kInputLine);
    for (int mode : {kEngageNone, kEngageManual}) {
      SetEngageMode(mode);
      SetWindowText(input, "open it please");
      Pump(600);
      EngageSeconds(10);
      Pump(600);
      EXPECT_TRUE(TypedEvents(w).empty()) << "mode " << mode;
    }
    SetEngageWord(true, "please");
    SetWindowText(input, "open the scene please");
    Pump(600);  // the line is remembered
    EngageSeconds(1.9);
    Pump(600);
    EXPECT_TRUE(TypedEvents(w).empty());
    EngageSeconds(0.2);
    std::vector<std::string> typed;
    RunUntil([&] {
      for (const std::string& t : TypedEvents(w)) typed.push_back(t);
      return !typed.empty();
    });
    EXPECT_EQ(typed, std::vector<std::string>{"open the scene "});
    Str text;
    GetWindowRString(TheChatWindow(), kInputLine, text);
    EXPECT_STREQ(text.Text(), "open the scene ");

    SetWindowText(input, "stop that cancel");
    Pump(600);
    EngageSeconds(2.1);
    RunUntil([&] {
      GetWindowRString(TheChatWindow(), kInputLine, text);
      return text.IsEmpty();
    });
    Pump(600);
    EXPECT_TRUE(TypedEvents(w).empty()) << "a cancelled line is not sent";
    ReqStopChat();
  });
  EngagementDefaults();
  SetEngageClock(nullptr);
}

}  // namespace
