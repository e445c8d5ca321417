// Stand-in for the program's modal progress dialog with its Cancel button,
// which map sequences run under: until that dialog is built the worker runs
// to its end on the calling thread, with no window and no way to cancel.
#pragma once

#include <atomic>

#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;

struct UVMapProgress {
  Str title;
  std::atomic<double> percent{0};  // 0..100
  std::atomic<int> cancel{0};      // set by Cancel
};

// The worker's answer: 1 when it finished, 0 when cancelled.
int RunUVMapProgress(QilI* scene, HWND parent, UVMapProgress* progress, int (*worker)(void* data), void* data);
