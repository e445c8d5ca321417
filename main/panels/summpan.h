// The summary panel (panel 9, "Summary"): the settings a full automatic run
// needs and the run itself. AUTO clears the earlier automatic results,
// finds blips, peels them into trackers, fine-tunes them, prepares hold
// regions and solves; the tracking part is one undo step. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int kSummaryPanelTemplate = 141;
constexpr int kStereoSolveModesDialog = 205;

enum : int {
  kSumAuto = 1301,
  kSumMotionConfig = 1325,
  kSumNeuralNet = 2333,
  kSumKeying = 1510,
  kSumZoom = 1302,
  kSumTripod = 1303,
  kSumCorners = 2095,
  kSumFineTune = 1826,
  kSumHold = 1742,
  kSumSettings = 1827,
  kSumRunAutoTracker = 1300,
  kSumClear = 1279,
  kSumSolve = 1304,
  kSumError = 1305,
  kSumAutoClean = 2239,
  kSumAutoPlace = 2240,
  kSumPlace = 2091,
  kSumCoords = 1427,
  kSumLensWorkflow = 1895,
  kSumSaveSequence = 1896,
  // The stereo solving-mode choice.
  kStereoAutoIndirect = 2011,
  kStereoStereo = 2012,
  kStereoTripodIndirect = 2013,
};

INT_PTR SummaryPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Bit 0 of flags set: only the per-frame Hold button.
void SummaryPanelRefresh(QilI* scene, HWND panel, int flags);
INT_PTR StereoSolveModesProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// The chain behind AUTO (full: asks about auto-place, solves) and Run
// Auto-tracker (not full).
void RunAutoTrack(QilI* scene, HWND panel, bool full);
// The solving modes of a stereo pair's two cameras for a choice of the
// stereo solving-mode dialog (2011 to 2013): the dominant camera (the right
// one when the left shot's dominance is 1 or 3) and the other; both stop
// converting far trackers. `shot` is either shot of the pair.
void SetStereoSolvingModes(QilI* scene, int shot, int choice);
