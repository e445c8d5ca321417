// The Fine-Tune Trackers panel (template 185): a floating dialog over the
// scene's fine-tune settings (fields 54 to 59) and the shot's supervised
// tracking resampling, with "Run", which re-tracks the automatic or the
// selected trackers on a worker under the progress dialog. At most one, in
// the scene interface's slot; the menu command toggles it. Main thread only,
// except the worker.
#pragma once

#include "core/base/win32.h"

class QilI;
struct WorkerJob;

constexpr int kFineTuneTemplate = 185;
constexpr int IDM_LAUNCH_FINETUNE = 40308;

enum : int {
  IDC_FT_RESAMPLING = 1022,
  IDC_FT_AUTOMATIC = 1806,
  IDC_FT_SPACING = 1808,
  IDC_FT_SIZE = 1813,
  IDC_FT_ASPECT = 1814,
  IDC_FT_USEARCH = 1815,
  IDC_FT_VSEARCH = 1816,
  IDC_FT_RUN = 1817,
  IDC_FT_ALL = 1820,
  IDC_FT_SELECTED = 1821,
  IDC_FT_GOLDEN = 1822,
  IDC_FT_RESET = 1823,
  IDC_FT_GETPREFS = 1824,
  IDC_FT_SETPREFS = 1825,
};

// The run options, program-wide (kept in the panel's view state too).
struct FineTuneOptions {
  int doSelected = 0;  // 0 every automatic tracker, 1 the selected ones
  int makeGold = 0;    // the tuned trackers lose their feature links
};
FineTuneOptions& TheFineTuneOptions();

INT_PTR FineTunePanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Closes the panel when it is open, else opens it.
void ToggleFineTunePanel(QilI* scene);
// Reloads the controls from the scene and the options.
void RefreshFineTunePanel(QilI* scene, HWND panel);

// The resampling list's item for a shot's (hiRezFactor, trackerFilterType),
// and the pair an item stores.
int FineTuneResamplingItem(int hiRezFactor, int filterType);
void FineTuneResamplingOf(int item, int* hiRezFactor, int* filterType);

// The pass, on the worker: re-tracks inside a hold of its own unless one is
// open (cancelled when the job was cancelled, else accepted as "Fine
// Tune"), with the views suspended throughout, then ends the job.
void FineTuneWorker(WorkerJob* job);
