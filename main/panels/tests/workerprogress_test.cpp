// The shared progress dialog: the worker's end closes it with its answer,
// Cancel raises the job's flag and disables itself, and the worker is what
// ends a cancelled dialog.
#include "panels/workerprogress.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "panels/tests/lensfixture.h"
#include "testing/boxanswers.h"
#include "testing/threadless.h"

namespace {

class WorkerProgressTest : public LensFixture {};

void FinishAtOnce(WorkerJob* job) {
  job->progress = 100;
  WorkerJobDone(job, 1);
}

// Waits (at most five seconds) for Cancel, then reports the cancel.
void WaitForCancel(WorkerJob* job) {
  for (int i = 0; i < 500 && !job->cancel; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  WorkerJobDone(job, job->cancel ? 0 : 1);
}

TEST_F(WorkerProgressTest, TheWorkersEndClosesTheDialogWithItsAnswer) {
  WorkerJob job;
  job.scene = &qi;
  job.parent = parent;
  job.thread = FinishAtOnce;
  EXPECT_EQ(RunWorkerProgress(&job), 1);
  EXPECT_EQ(job.dialog, nullptr);
  EXPECT_EQ(job.cancel.load(), 0);
}

TEST_F(WorkerProgressTest, CancelRaisesTheFlagAndTheWorkerEndsTheDialog) {
  WorkerJob job;
  job.scene = &qi;
  job.parent = parent;
  job.title.Set("Texture extraction");
  job.thread = WaitForCancel;
  std::string title;
  BOOL cancelEnabled = TRUE;
  ModalDriver() = [&](HWND dialog, int id) {
    EXPECT_EQ(id, kWorkerProgressTemplate);
    title = Text(dialog);
    SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    cancelEnabled = IsWindowEnabled(GetDlgItem(dialog, IDCANCEL));
  };
  EXPECT_EQ(RunWorkerProgress(&job), 0);
  EXPECT_EQ(job.cancel.load(), 1);
  EXPECT_FALSE(cancelEnabled);
  EXPECT_EQ(title, "Texture extraction");
}

// Work of the lower floors keeps its own percent and cancel flag: the
// dialog raises that flag and the work's answer ends it.
TEST_F(WorkerProgressTest, ProgressWorkUnderTheDialogSeesItsOwnCancel) {
  struct Work {
    std::atomic<double> percent{0};
    std::atomic<int> cancel{0};
    int sawCancel = 0;
  } w;
  ProgressWork work;
  work.title = "Writing UVMaps";
  work.data = &w;
  work.percent = &w.percent;
  work.cancel = &w.cancel;
  work.run = [](void* data) {
    Work* w = static_cast<Work*>(data);
    w->percent = 40;
    for (int i = 0; i < 500 && !w->cancel; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    w->sawCancel = w->cancel.load();
    return w->cancel ? 0 : 1;
  };
  std::string title;
  ModalDriver() = [&](HWND dialog, int) {
    title = Text(dialog);
    SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_EQ(RunWorkUnderProgress(&qi, parent, work), 0);
  EXPECT_EQ(w.sawCancel, 1);
  EXPECT_EQ(title, "Writing UVMaps");
}

// With no thread for the work (an address-space limit) the work never runs,
// the dialog ends at once and the refusal is in the log besides the box.
TEST_F(WorkerProgressTest, WithNoThreadTheWorkNeverRunsAndTheRefusalIsSaid) {
  WorkerJob warm;  // once with threads: the dialog's fonts are set up
  warm.scene = &qi;
  warm.parent = parent;
  warm.thread = FinishAtOnce;
  ASSERT_EQ(RunWorkerProgress(&warm), 1);
  WorkerJob job;
  job.scene = &qi;
  job.parent = parent;
  job.title.Set("texture extraction");
  job.thread = FinishAtOnce;
  AnsweredBoxes boxes;
  LogLines log;
  int result;
  {
    NoThreadsHere none;
    result = RunWorkerProgress(&job);
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(job.progress.load(), 0.0) << "the work ran";
  EXPECT_EQ(boxes.Shown().size(), 1u);
  EXPECT_NE(log.Text().find("No thread could be started for texture extraction"), std::string::npos);
}

}  // namespace
