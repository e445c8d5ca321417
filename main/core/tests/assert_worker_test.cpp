// The worker half of the failure path: an assertion on a worker thread is
// carried to the main thread, which shows the report and stops the process,
// also while the main thread waits or runs a nested loop.
#include <glib.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/appentry.h"
#include "core/base/assert.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "testing/testutil.h"
#include "ui/panels/butt.h"
#include "ui/panels/winproc.h"

namespace {

constexpr int kAssertDialog = 145;
constexpr int kSaveFirst = 6, kJustStop = 7;
constexpr int kQuestionText = 1314;
pthread_t gMainThread;

// Answers the assertion question with "stop" and says on which thread the
// report runs; the death tests read that from stderr.
int AnswerJustStop(int templateId, const char*, const char*) {
  if (templateId != kAssertDialog) return IDOK;
  std::fprintf(stderr, "%s\n",
               pthread_equal(pthread_self(), gMainThread) ? "report on the main thread"
                                                          : "report on a worker thread");
  return kJustStop;
}

void RaiseOnWorker(void* text) { AssertFail(static_cast<const char*>(text)); }

// Runs in the death test's child: the layer, a main window with the
// program's own procedure, and the hook.
void StartWithMainWindow() {
  InstallAppHooks();  // the program's report, as start-up installs it
  InitApplication(0);
  gMainThread = pthread_self();
  SetDialogAnswerHook(AnswerJustStop);
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = MainWndProc;
  wc.lpszClassName = "QmAssertMain";
  RegisterClass(&wc);
  HWND main = CreateWindowEx(0, "QmAssertMain", "main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                             nullptr, nullptr, nullptr, nullptr);
  if (!main || MainWindow != main) {
    std::fprintf(stderr, "no main window\n");
    _exit(2);
  }
}

[[noreturn]] void WaitedOutWithoutReport() {
  std::fprintf(stderr, "the main thread's wait ended without a report\n");
  _exit(3);
}

void WorkerAssertsWhileMainWaits() {
  StartWithMainWindow();
  HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  _beginthread(RaiseOnWorker, 0, const_cast<char*>("worker boom"));
  WaitForSingleObject(never, 20000);
  WaitedOutWithoutReport();
}

gboolean QuitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

gboolean StartWorker(gpointer) {
  _beginthread(RaiseOnWorker, 0, const_cast<char*>("worker boom in a nested loop"));
  return G_SOURCE_REMOVE;
}

void WorkerAssertsWhileMainRunsANestedLoop() {
  StartWithMainWindow();
  // The nested loop is a modal loop of its own on the main context, as a
  // dialog's is; the worker starts once it runs. Its watchdog ends it.
  GMainLoop* nested = g_main_loop_new(g_main_context_default(), FALSE);
  g_timeout_add(20000, QuitLoop, nested);
  g_idle_add(StartWorker, nullptr);
  EnterModal();
  g_main_loop_run(nested);
  LeaveModal();
  WaitedOutWithoutReport();
}

void WorkerAssertsWithoutMainWindow() {
  StartWithMainWindow();
  DestroyWindow(MainWindow);
  MainWindow = nullptr;
  HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  _beginthread(RaiseOnWorker, 0, const_cast<char*>("worker boom alone"));
  WaitForSingleObject(never, 20000);
  WaitedOutWithoutReport();
}

TEST(AssertOnWorker, ReachesTheMainThreadWhileItWaits) {
  EXPECT_EXIT(WorkerAssertsWhileMainWaits(), testing::KilledBySignal(SIGILL),
              "report on the main thread.*imminent crash detected:.worker boom");
}

TEST(AssertOnWorker, ReachesTheMainThreadInANestedLoop) {
  EXPECT_EXIT(WorkerAssertsWhileMainRunsANestedLoop(), testing::KilledBySignal(SIGILL),
              "report on the main thread.*worker boom in a nested loop");
}

// With no main window to carry it (start-up, batch runs, shutdown) the
// report still goes to the main thread.
TEST(AssertOnWorker, WithoutAMainWindowTheReportStillReachesTheMainThread) {
  EXPECT_EXIT(WorkerAssertsWithoutMainWindow(), testing::KilledBySignal(SIGILL),
              "report on the main thread.*worker boom alone");
}

std::atomic<bool> gReportQueued{false};

// The process ends (exit, as a batch run or start-up ends it) while a
// worker's report waits for the main thread: the exit's handlers deliver
// it, after the destructors of what was built once the handler was in
// (here the end signals' table, first asked for once the display is had).
void WorkerAssertsAsTheProcessExits() {
  StartWithMainWindow();
  DestroyWindow(MainWindow);
  MainWindow = nullptr;
  SetSendQueueWakeHook([] { gReportQueued = true; });
  _beginthread(RaiseOnWorker, 0, const_cast<char*>("worker boom at exit"));
  for (int i = 0; i < 2000 && !gReportQueued; ++i) usleep(10000);
  std::exit(gReportQueued ? 0 : 4);
}

TEST(AssertOnWorker, AReportQueuedAtExitIsStillMade) {
  EXPECT_EXIT(WorkerAssertsAsTheProcessExits(), testing::KilledBySignal(SIGILL),
              "report on the main thread.*worker boom at exit");
}

// Two workers failing the same check at once: the first report's question
// is shown for real; the second arrives while it is open.
std::string gSaveLog;

int LetTheQuestionRun(int templateId, const char* caption, const char*) {
  if (templateId == kAssertDialog) return kNoAnswer;
  if (caption && !std::strcmp(caption, "Quillmere Crash File Saved")) {
    FILE* f = std::fopen(gSaveLog.c_str(), "ab");
    if (f) {
      std::fputs("saved\n", f);
      std::fclose(f);
    }
  }
  return IDOK;
}

// Answers "Save First" once the question counts the second report.
gboolean AnswerOnceBothAreIn(gpointer dlg) {
  HWND question = static_cast<HWND>(dlg);
  if (!IsWindow(question)) return G_SOURCE_REMOVE;
  char text[4096] = "";
  GetDlgItemText(question, kQuestionText, text, sizeof text);
  if (!std::strstr(text, "1 more report came from another thread")) return G_SOURCE_CONTINUE;
  std::fprintf(stderr, "answered with both reports in\n");
  SendMessage(question, WM_COMMAND, kSaveFirst, 0);
  return G_SOURCE_REMOVE;
}

void DriveTheQuestion(HWND dlg, int templateId) {
  if (templateId == kAssertDialog) g_timeout_add(10, AnswerOnceBothAreIn, dlg);
}

void TwoWorkersAssertAtOnce() {
  StartWithMainWindow();
  if (!HaveDisplay()) _exit(5);
  RegisterButt();  // the question's text and button classes
  SetDialogAnswerHook(LetTheQuestionRun);
  SetDialogDriveHook(DriveTheQuestion);
  // A question nobody answers ends the child, not the run: SIGALRM's own
  // action, not the session's end the program makes of it.
  std::signal(SIGALRM, SIG_DFL);
  alarm(60);
  TheSceneInterface = new QilI(0);
  // Two chunks of one range, each failing the same check.
  struct FailingChunks : ParallelTask {
    void Run(int, int, int) override { AssertFail("chunk check failed"); }
  } task;
  static ParallelPool pool;
  ParallelPool::Init(&pool, 2);
  ParallelPool::Run(&pool, &task, 0, 2, 1);
  WaitedOutWithoutReport();
}

TEST(AssertOnWorker, TwoAtOnceGiveOneQuestionAndOneSave) {
  std::string folder = TestFolder();
  UserFolder = strdup(folder.c_str());
  gSaveLog = folder + "/saves.txt";
  EXPECT_EXIT(TwoWorkersAssertAtOnce(), testing::KilledBySignal(SIGILL),
              "answered with both reports in.*1 more report came from another thread");
  EXPECT_EQ(ReadTextFile(gSaveLog), "saved\n");
  EXPECT_EQ(ReadTextFile(folder + "/last_crash_file.txt"), folder + "/crash.qmf\n");
}

// The session ends (SIGTERM) while the question is open: the process ends
// as the question's dismissal ends it, with the stop and without a save.
// A check that fails as the session ends (the main window's handling of
// it) finds nobody to ask: no question, the work saved, then the stop.
int gEndSignal = SIGTERM;

gboolean TerminateNow(gpointer) {
  std::fprintf(stderr, "terminating\n");
  kill(getpid(), gEndSignal);
  return G_SOURCE_REMOVE;
}

gboolean FailNow(gpointer) {
  AssertFail("failed before the session ends");
  return G_SOURCE_REMOVE;
}

void TerminateOnceAsked(HWND, int templateId) {
  if (templateId == kAssertDialog) g_timeout_add(50, TerminateNow, nullptr);
}

LRESULT FailsAtTheEnd(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ENDSESSION) AssertFail("failed while the session ends");
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

void TerminatedAroundTheQuestion(bool failsAtTheEnd) {
  InstallAppHooks();
  InitApplication(0);
  if (!HaveDisplay()) _exit(5);
  RegisterButt();
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = failsAtTheEnd ? FailsAtTheEnd : DefWindowProc;
  wc.lpszClassName = "QmFailsAtTheEnd";
  RegisterClass(&wc);
  MainWindow = CreateWindowEx(0, "QmFailsAtTheEnd", "main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
  SetDialogAnswerHook(LetTheQuestionRun);
  SetDialogDriveHook(TerminateOnceAsked);
  TheSceneInterface = new QilI(0);
  // A question that outlives the signal ends the child, not the run (by no
  // signal: each one that ends a process is the program's to handle here).
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    std::_Exit(9);
  }).detach();
  GMainLoop* loop = g_main_loop_new(g_main_context_default(), FALSE);
  g_timeout_add(50, failsAtTheEnd ? TerminateNow : FailNow, nullptr);
  g_main_loop_run(loop);
  WaitedOutWithoutReport();
}

// Every signal whose default ends the process, as SIGTERM.
TEST(AssertQuestion, AnEndSignalWhileAskingEndsTheProcessAsTheDismissalWould) {
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                     SIGPROF, SIGXCPU, SIGPWR}) {
    SCOPED_TRACE(strsignal(signal));
    gEndSignal = signal;
    std::string folder = TestFolder();
    UserFolder = strdup(folder.c_str());
    gSaveLog = folder + "/saves.txt";
    EXPECT_EXIT(TerminatedAroundTheQuestion(false), testing::KilledBySignal(SIGILL),
                "terminating.*imminent crash detected:.failed before the session ends");
    EXPECT_FALSE(PathExists(gSaveLog));
    EXPECT_FALSE(PathExists(folder + "/crash.qmf"));
  }
  gEndSignal = SIGTERM;
}

TEST(AssertQuestion, ACheckFailingAsTheSessionEndsSavesWithoutAsking) {
  std::string folder = TestFolder();
  UserFolder = strdup(folder.c_str());
  gSaveLog = folder + "/saves.txt";
  EXPECT_EXIT(TerminatedAroundTheQuestion(true), testing::KilledBySignal(SIGILL),
              "terminating.*imminent crash detected:.failed while the session ends");
  EXPECT_EQ(ReadTextFile(gSaveLog), "saved\n");
  EXPECT_EQ(ReadTextFile(folder + "/last_crash_file.txt"), folder + "/crash.qmf\n");
}

}  // namespace
