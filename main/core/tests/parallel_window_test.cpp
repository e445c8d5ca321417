// A worker's assertion while the main thread waits in ParallelPool::Run
// reaches the main thread's report (and its recovery save) instead of
// deadlocking. Runs under a private X server: the report travels as a
// cross-thread send to the main window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "app/appentry.h"
#include "core/base/assert.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"

namespace {

constexpr UINT kMsgWorkerAssert = 3871;

int AnswerOnMain(int templateId, const char*, const char*) {
  if (templateId == 145) {
    std::fprintf(stderr, IsMainThread() ? "report on the main thread\n" : "report on a worker\n");
    return 7;
  }
  return 1;
}

class FailingTask : public ParallelTask {
public:
  void Run(int first, int count, int threadIndex) override { QM_ASSERT(count < 0); }
};

class WorkerAssert : public WindowTest {};

TEST_F(WorkerAssert, ReachesTheMainThreadWhileItWaitsInRun) {
  auto crash = [this] {
    // A deadlock ends as SIGALRM, which the test refuses: its own action,
    // not the session's end the program makes of it.
    std::signal(SIGALRM, SIG_DFL);
    alarm(30);
    SetDialogAnswerHook(AnswerOnMain);
    InstallAppHooks();  // the program's report, as start-up installs it
    MainWindow = Top();
    Override() = [](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
      if (msg == kMsgWorkerAssert) AssertFail(reinterpret_cast<const char*>(lParam));
      return false;
    };
    ParallelPool pool;
    ParallelPool::Init(&pool, 2);
    ASSERT_GT(pool.threads, 0);
    FailingTask task;
    // quantum 1: every chunk goes to a worker, none to this thread.
    ParallelPool::Run(&pool, &task, 0, 4, 1);
  };
  EXPECT_EXIT(crash(), testing::KilledBySignal(SIGILL), "report on the main thread");
}

}  // namespace
