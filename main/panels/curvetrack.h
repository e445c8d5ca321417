// Curve tracking and the rough import dialog of the flex panel. The "Curve
// Tracking Control" dialog (template 160) runs the curve fitter on a worker
// thread while its modal loop shows the progress; the worker writes curve
// keys inside the change the panel opened, so while it runs the views draw
// nothing of the scene (viewSuspended) and auto-save waits for the open
// hold, and the main thread only reads the progress and sets the cancel
// flag. The flags are shared between the threads, hence atomic.
#pragma once

#include <atomic>

#include "core/base/win32.h"

class QilI;

struct CurveTrackParams {
  QilI* scene = nullptr;
  int curve = -1;             // the selected curve, -1 none
  HWND dialog = nullptr;      // the open dialog
  int doAll = 0;              // "Do all curves"
  int keyedMode = 0;          // 1 only keyed, -1 only unkeyed, 0 either
  int continuous = 0;         // "Continuous Update"
  int rangeOnly = 0;          // "Animation range only"
  std::atomic<int> running{0};  // from Go until the dialog has the worker's done command
  std::atomic<int> cancel{0};
  std::atomic<double> progress{0};
};
CurveTrackParams& TheCurveTrackParams();

constexpr int kCurveTrackTemplate = 160, kRoughImportTemplate = 159;
enum : int {
  kCtGroup = 1477,
  kCtDoAll = 1478,
  kCtOnlyKeyed = 1479,
  kCtContinuous = 1480,
  kCtProgress = 1481,
  kCtFilterSize = 1483,
  kCtSearchWidth = 1485,
  kCtSharpness = 1487,
  kCtRejection = 1489,
  kCtOnlyUnkeyed = 1490,
  kCtKeyedOrNot = 1491,
  kCtRangeOnly = 1492,
  kRiMinTrackers = 1469,
  kRiOutOf = 1472,
  kRiEvery = 1471,
};
// Command the worker sends to the dialog when it is done.
constexpr int kCurveTrackDone = 6;

// Opens the dialog modally for the scene and curve (-1 none) over the main
// window, inside the caller's hold; its result (1 closed, 2 cancelled, 6
// finished).
INT_PTR OpenCurveTrackDialog(QilI* scene, int curve);
INT_PTR CurveTrackDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void ReadCurveTrackControls(CurveTrackParams* params, HWND dialog);
// The worker thread's body.
void CurveTrackThread(void* params);

// The rough import dialog's procedure; lParam of WM_INITDIALOG points to
// the RoughImportRun to fill and the selected tracker count.
INT_PTR RoughImportDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
