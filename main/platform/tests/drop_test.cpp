// File drops and the end of the session: the uri list of a drop turned into
// WM_DROPFILES for the accepting view under the drop point, and SIGTERM
// turned into WM_ENDSESSION on the main thread.
#include <glib.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/commdlg.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/message.h"
#include "platform/termwatch.h"
#include "platform/tests/wintest.h"
#include "platform/view.h"
#include "platform/view_pvt.h"
#include "testing/testutil.h"

// Last: Xlib's macros (None, Bool, Status) must not reach the headers above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct UriList {
  explicit UriList(const char* text) : uris(g_uri_list_extract_uris(text)) {}
  ~UriList() { g_strfreev(uris); }
  const char* const* get() const { return uris; }
  gchar** uris;
};

std::string TakeDroppedPath(HWND hwnd) {
  for (const Recorded& r : Log()) {
    if (r.msg == WM_DROPFILES && r.hwnd == hwnd) {
      char* path = reinterpret_cast<char*>(r.wParam);
      std::string s = path ? path : "(null)";
      free(path);
      return s;
    }
  }
  return "(no drop)";
}

}  // namespace

TEST(DropPath, EscapedFileUriBecomesThePath) {
  UriList list("file:///tmp/a%20b.mov\r\n");
  EXPECT_EQ(DroppedFilePath(list.get()), "/tmp/a b.mov");
}

TEST(DropPath, PathIsUtf8) {
  UriList list("file:///tmp/%C3%A9t%C3%A9.mov\r\n");
  EXPECT_EQ(DroppedFilePath(list.get()), "/tmp/\xC3\xA9t\xC3\xA9.mov");
}

TEST(DropPath, OnlyTheFirstOfSeveralFiles) {
  UriList list("# comment\r\nfile:///one.mov\r\nfile:///two.mov\r\nfile:///three.mov\r\n");
  EXPECT_EQ(DroppedFilePath(list.get()), "/one.mov");
}

TEST(DropPath, NonFileEntriesAreRefused) {
  UriList web("https://example.com/a.mov\r\n");
  EXPECT_EQ(DroppedFilePath(web.get()), "");
  UriList empty("");
  EXPECT_EQ(DroppedFilePath(empty.get()), "");
  EXPECT_EQ(DroppedFilePath(nullptr), "");
}

TEST(DropAction, LinkBeforeCopyAndNoneWithoutFiles) {
  auto both = static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_LINK);
  EXPECT_EQ(ChooseDropAction(both, true), GDK_ACTION_LINK);
  EXPECT_EQ(ChooseDropAction(GDK_ACTION_COPY, true), GDK_ACTION_COPY);
  EXPECT_EQ(ChooseDropAction(GDK_ACTION_MOVE, true), 0);
  EXPECT_EQ(ChooseDropAction(both, false), 0);
}

class DropTest : public WindowTest {};

TEST_F(DropTest, OnlyAcceptingViewsTakeDrops) {
  HWND top = Top();
  HWND child = Child(top, 10, 10, 50, 50);
  EXPECT_EQ(DropTargetView(top->nsView, 20, 20), nullptr);
  DragAcceptFiles(top, TRUE);
  // A view that does not accept files passes the drop to its accepting parent.
  EXPECT_EQ(DropTargetView(top->nsView, 20, 20), top->nsView);
  EXPECT_EQ(DropTargetView(top->nsView, 100, 100), top->nsView);
  DragAcceptFiles(child, TRUE);
  EXPECT_EQ(DropTargetView(top->nsView, 20, 20), child->nsView);
  EXPECT_EQ(DropTargetView(top->nsView, 100, 100), top->nsView);
  DragAcceptFiles(top, FALSE);
  EXPECT_EQ(DropTargetView(top->nsView, 100, 100), nullptr);
}

TEST_F(DropTest, DropPostsTheFirstPathToTheViewsWindow) {
  HWND top = Top();
  DragAcceptFiles(top, TRUE);
  UriList list("file:///tmp/a%20b.mov\r\nfile:///tmp/second.mov\r\n");
  ASSERT_TRUE(DeliverDroppedFiles(DropTargetView(top->nsView, 50, 50), list.get()));
  // Posted, never delivered synchronously.
  EXPECT_EQ(CountMessages(WM_DROPFILES), 0);
  ASSERT_TRUE(RunUntil([&] { return CountMessages(WM_DROPFILES, top) > 0; }));
  Pump(20);
  EXPECT_EQ(CountMessages(WM_DROPFILES), 1);
  for (const Recorded& r : Log()) {
    if (r.msg == WM_DROPFILES) {
      EXPECT_EQ(r.lParam, 0);
    }
  }
  EXPECT_EQ(TakeDroppedPath(top), "/tmp/a b.mov");
}

TEST_F(DropTest, DropOnChildReachesTheParentThroughTheDefaultProcedure) {
  HWND top = Top();
  HWND child = Child(top, 10, 10, 50, 50);
  DragAcceptFiles(child, TRUE);
  UriList list("file:///tmp/clip.mov\r\n");
  ASSERT_TRUE(DeliverDroppedFiles(DropTargetView(top->nsView, 20, 20), list.get()));
  ASSERT_TRUE(RunUntil([&] { return CountMessages(WM_DROPFILES, top) > 0; }));
  EXPECT_EQ(CountMessages(WM_DROPFILES, child), 1);
  EXPECT_EQ(TakeDroppedPath(child), "/tmp/clip.mov");
}

TEST_F(DropTest, NonFileDropPostsNothing) {
  HWND top = Top();
  DragAcceptFiles(top, TRUE);
  UriList list("https://example.com/a.mov\r\n");
  EXPECT_FALSE(DeliverDroppedFiles(DropTargetView(top->nsView, 50, 50), list.get()));
  EXPECT_FALSE(DeliverDroppedFiles(nullptr, list.get()));
  Pump(30);
  EXPECT_EQ(CountMessages(WM_DROPFILES), 0);
}

TEST_F(DropTest, NotificationWindowIsTheLastCaptionedTopLevel) {
  EXPECT_EQ(ApplicationNotificationWindow(), nullptr);
  HWND first = Top();
  HWND second = Top(150, 150);
  Top(200, 200, 100, 100, WS_POPUP);
  HWND chosen = ApplicationNotificationWindow();
  EXPECT_TRUE(chosen == first || chosen == second);
  HWND expected = nullptr;
  for (HWND w = GetWindow(GetDesktopWindow(), GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w->style & WS_CAPTION) expected = w;
  }
  EXPECT_EQ(chosen, expected);
}

TEST_F(DropTest, TerminateSignalSendsEndSessionOnTheMainThread) {
  HWND mainWin = Top();
  Top(200, 200, 100, 100, WS_POPUP);
  HWND receiver = ApplicationNotificationWindow();
  ASSERT_EQ(receiver, mainWin);
  std::thread::id mainThread = std::this_thread::get_id();
  bool onMainThread = false;
  Override() = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT* result) {
    if (msg != WM_ENDSESSION) return false;
    onMainThread = std::this_thread::get_id() == mainThread;
    *result = 0;
    return true;
  };
  ASSERT_EQ(std::raise(SIGTERM), 0);
  // The signal handler itself sends nothing; the loop does.
  EXPECT_EQ(CountMessages(WM_ENDSESSION), 0);
  ASSERT_TRUE(RunUntil([&] { return CountMessages(WM_ENDSESSION) > 0; }));
  Pump(20);
  ASSERT_EQ(CountMessages(WM_ENDSESSION), 1);
  for (const Recorded& r : Log()) {
    if (r.msg != WM_ENDSESSION) continue;
    EXPECT_EQ(r.hwnd, mainWin);
    EXPECT_EQ(r.wParam, 1u);
    EXPECT_EQ(r.lParam, 0);
  }
  EXPECT_TRUE(onMainThread);
  // Once only: the signal has its default action again.
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// Every signal whose default ends the process (signal(7)), the real-time
// ones included, ends the session as SIGTERM does: one WM_ENDSESSION on the
// main thread, however often it comes; then its default action is back, but
// for SIGXCPU, which the kernel repeats each second of processor time and
// which stays caught. SIGXFSZ is ignored, so a file-size limit fails the
// write instead.
TEST_F(DropTest, EveryEndSignalEndsTheSessionAsTerminateDoes) {
  struct Case {
    int signal;
    bool defaultAfter;
  };
  std::vector<Case> cases = {
      {SIGHUP, true},  {SIGINT, true},   {SIGQUIT, true}, {SIGTERM, true},    {SIGUSR1, true},
      {SIGUSR2, true}, {SIGALRM, true},  {SIGVTALRM, true}, {SIGPROF, true},  {SIGXCPU, false},
      {SIGPWR, true},  {SIGSTKFLT, true}, {SIGIO, true},
  };
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) cases.push_back({s, true});
  for (const auto& c : cases) {
    Log().clear();
    HWND mainWin = Top();
    ASSERT_EQ(ApplicationNotificationWindow(), mainWin);
    Override() = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT* result) {
      if (msg != WM_ENDSESSION) return false;
      *result = 0;
      return true;
    };
    ASSERT_EQ(std::raise(c.signal), 0);
    ASSERT_TRUE(RunUntil([&] { return CountMessages(WM_ENDSESSION) > 0; })) << strsignal(c.signal);
    if (!c.defaultAfter) {
      ASSERT_EQ(std::raise(c.signal), 0);
    }
    Pump(20);
    EXPECT_EQ(CountMessages(WM_ENDSESSION), 1) << strsignal(c.signal);
    EXPECT_TRUE(SessionEnding());
    EXPECT_TRUE(TerminationSeen());
    struct sigaction now {};
    sigaction(c.signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler == SIG_DFL, c.defaultAfter) << strsignal(c.signal);
    Override() = nullptr;
    DestroyWindow(mainWin);
  }
  struct sigaction fileSize {};
  sigaction(SIGXFSZ, nullptr, &fileSize);
  EXPECT_EQ(fileSize.sa_handler, SIG_IGN);
}

namespace {
// Ends a box or a chooser a test left waiting, so a wrong wait fails the
// test instead of hanging it.
gboolean AnswerIfWaiting(gpointer waited) {
  if (DismissMessageBox() || CancelCommonDialog()) *static_cast<bool*>(waited) = true;
  return G_SOURCE_CONTINUE;
}
}  // namespace

// Once the session ends nobody is there to answer: a question asked then (a
// failed shutdown save's message, the licence question after the start's
// first one) is dismissed at once, a dialog or a chooser is not shown.
TEST_F(DropTest, QuestionsAfterTheSessionsEndWaitForNobody) {
  HWND mainWin = Top();
  Override() = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT* result) {
    if (msg != WM_ENDSESSION) return false;
    *result = 0;
    return true;
  };
  ASSERT_EQ(std::raise(SIGTERM), 0);
  ASSERT_TRUE(RunUntil([&] { return CountMessages(WM_ENDSESSION) > 0; }));
  Override() = nullptr;
  bool waited = false;
  const guint watchdog = g_timeout_add(2000, AnswerIfWaiting, &waited);
  EXPECT_EQ(MessageBox(mainWin, "File could not be written(3x), please re-save!", "Quillmere",
                       MB_OK | MB_ICONEXCLAMATION),
            IDCANCEL);
  EXPECT_EQ(MessageBox(nullptr, "Do you agree to the terms?", "Quillmere", MB_YESNO), IDCANCEL);
  EXPECT_EQ(DialogBoxParam(nullptr, 1, mainWin, nullptr, 0), -1);
  char path[512] = "";
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = mainWin;
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path;
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_FALSE(waited) << "a question or a chooser waited for a person after the session's end";
  g_source_remove(watchdog);
}

namespace {
// At start-up a question may be open before any window could hear the
// signal: it is answered as dismissed, and the run loop does not start.
gboolean AnswerYesIfStillOpen(gpointer) {
  PressMessageBoxButton(IDYES);  // the signal went unheard: end the box anyway
  return G_SOURCE_REMOVE;
}

void RaiseTerminate(HWND, int templateId) {
  if (templateId != -1) return;
  g_timeout_add(5000, AnswerYesIfStillOpen, nullptr);
  std::raise(SIGTERM);
}

gboolean Watchdog(gpointer fired) {
  *static_cast<bool*>(fired) = true;
  PostQuitMessage(0);
  return G_SOURCE_REMOVE;
}

namespace {
const char* gKeptMark = nullptr;
void MarkKept() {
  // What a program's hook does: keep the work, with no display to ask.
  if (FILE* f = std::fopen(gKeptMark, "w")) {
    std::fprintf(f, "%d %d", HaveDisplay() ? 1 : 0, SessionEnding() ? 1 : 0);
    std::fclose(f);
  }
}
}  // namespace

// The X server going away (its connection broken under the program) runs
// the program's keeping hook with no display left, then ends the process
// with status 1, instead of GDK's end at once. A child process breaks its
// own copy of the connection; this one's stays.
TEST_F(DropTest, ALostDisplayKeepsTheWorkThenEnds) {
  const std::string mark = TestFolder() + "/kept";
  gKeptMark = mark.c_str();
  SetDisplayLostHook(MarkKept);
  GdkDisplay* gd = gdk_display_get_default();
  ASSERT_TRUE(gd && GDK_IS_X11_DISPLAY(gd));
  Display* xd = gdk_x11_display_get_xdisplay(gd);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGPIPE, SIG_IGN);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) _exit(3);
    close(pair[1]);
    dup2(pair[0], ConnectionNumber(xd));  // the server's end gone
    XNoOp(xd);
    XSync(xd, False);
    _exit(4);  // the broken connection went unnoticed
  }
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 500 && done == 0; ++i) {
    done = waitpid(child, &status, WNOHANG);
    if (done == 0) usleep(20 * 1000);
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the process did not end within 10 s of its display";
  }
  SetDisplayLostHook(nullptr);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadTextFile(mark), "0 1") << "the work was not kept, or kept with a display still claimed";
}

TEST_F(DropTest, TerminateSignalDuringAStartUpQuestionDismissesItAndEndsTheRun) {
  ASSERT_EQ(ApplicationNotificationWindow(), nullptr);
  DialogDriveHook previous = SetDialogDriveHook(RaiseTerminate);
  int answer = MessageBox(nullptr, "Open the crash recovery file?", "Quillmere",
                          MB_YESNO | MB_ICONEXCLAMATION);
  SetDialogDriveHook(previous);
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_TRUE(SessionEnding());
  bool watchdogFired = false;
  guint watchdog = g_timeout_add(5000, Watchdog, &watchdogFired);
  RunApplication();
  EXPECT_FALSE(watchdogFired) << "the run loop started after the session's end";
  if (!watchdogFired) g_source_remove(watchdog);
}
}  // namespace
