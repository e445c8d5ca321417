// The Finalize Trackers dialog (template 144): the settings of the active
// object's finalize (filter frames and strength, maximum gap and gap
// window, frame range) with a live preview of the selected trackers, kept
// in one undo hold that every change replaces. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int kFinalizeTemplate = 144;

enum : int {
  IDC_FIN_FILTER = 1307,
  IDC_FIN_GAP = 1309,
  IDC_FIN_WINDOW = 1311,
  IDC_FIN_AFFECTED = 1312,
  IDC_FIN_STRENGTH = 1315,
  IDC_FIN_LIVE = 1317,
  IDC_FIN_ENTIRE = 1318,
  IDC_FIN_PLAYBACK = 1319,
  IDC_FIN_BEGIN = 1321,
  IDC_FIN_END = 1323,
};

// "Live Update" as the dialog was last left, program-wide (off at start).
int& FinalizeLiveUpdate();

INT_PTR FinalizeDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs the dialog modally: 1 for OK. The hold it leaves open is the
// caller's to accept or cancel.
int FinalizeTrackersDialog(QilI* scene);
// The dialog with its outcome: OK keeps the result as "Finalize Trackers",
// anything else undoes every preview.
void RunFinalizeTrackers(QilI* scene);
// One run from the dialog's controls (nothing while "Live Update" is off,
// unless forced); the views are updated.
void FinalizeTrackers(QilI* scene, HWND dialog, int force);
