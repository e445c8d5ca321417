// The program's modal progress dialog for work on a detached worker thread
// (template 186): a progress bar fed from the job's progress every second
// and a Cancel button that raises the job's cancel flag. The worker ends the
// dialog through WorkerJobDone. Main thread, except WorkerJobDone.
#pragma once

#include <atomic>

#include "core/base/str.h"
#include "core/base/win32.h"
#include "core/progresswork.h"

class QilI;

constexpr int kWorkerProgressTemplate = 186;
constexpr int IDC_WORKER_PROGRESS = 1819;

struct WorkerJob {
  QilI* scene = nullptr;
  HWND parent = nullptr;  // the dialog's owner, usually the main window
  HWND dialog = nullptr;  // the progress dialog while it is open
  Str title;              // empty: the template's title
  // Runs on the worker thread; must end with WorkerJobDone.
  void (*thread)(WorkerJob* job) = nullptr;
  std::atomic<double> progress{0};  // percent, written by the worker
  std::atomic<int> cancel{0};       // raised by Cancel, read by the worker
  // Where the dialog reads the percent and raises the cancel: the job's
  // own above unless the work keeps its own.
  std::atomic<double>* progressAt = &progress;
  std::atomic<int>* cancelAt = &cancel;
  // What the worker works on.
  int object = 0;
  int onlySelected = 0;
  int makeGold = 0;
  void* data = nullptr;
};

INT_PTR WorkerProgressDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Runs the job under the dialog: 1 when the worker completed, 0 when it was
// cancelled, -1 when the dialog could not be shown (the worker never ran).
int RunWorkerProgress(WorkerJob* job);

// The program's runner of ProgressWork (core/progresswork.h): the work on
// the job's worker thread under the dialog, with the work's own percent and
// cancel flag.
int RunWorkUnderProgress(QilI* scene, HWND parent, const ProgressWork& work);

// From the worker, last: ends the dialog with `completed` (1 done, 0
// cancelled), waiting until the main thread has taken it.
void WorkerJobDone(WorkerJob* job, int completed);
