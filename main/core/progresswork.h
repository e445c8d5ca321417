// Long work the user may cancel, run under the program's progress dialog:
// on a worker thread, with a progress bar fed from the work's percent and a
// Cancel button that raises the work's cancel flag. The dialog sits with the
// panels, above the floors whose work runs under it, so the application
// installs the runner at start-up; until then (tests, runs without windows)
// the work runs on the calling thread with nobody to cancel it.
#pragma once

#include <atomic>

#include "core/base/win32.h"

class QilI;

struct ProgressWork {
  const char* title = nullptr;  // null: the dialog's own title
  // The work, on the worker thread under the dialog: 1 finished, 0
  // cancelled or failed. It must reach the scene only as a worker may.
  int (*run)(void* data) = nullptr;
  void* data = nullptr;
  std::atomic<double>* percent = nullptr;  // the work's, 0 to 100
  std::atomic<int>* cancel = nullptr;      // the work's; Cancel raises it
};

// 1 when the work finished, 0 when it was cancelled or failed, -1 when the
// dialog could not be shown (the work never ran).
using ProgressRunnerFn = int (*)(QilI* scene, HWND parent, const ProgressWork& work);
// Null uninstalls.
void InstallProgressRunner(ProgressRunnerFn runner);
int RunProgressWork(QilI* scene, HWND parent, const ProgressWork& work);
