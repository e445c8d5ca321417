// "Coalesce nearby trackers" (menu command 40232) with its modal dialog
// (template 177): the criteria, "Examine" (count and select, changing
// nothing else) and "Coalesce". Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int IDD_COALESCE = 177;
constexpr int IDM_TRACK_COALESCE = 40232;

enum : int {
  IDC_COA_COALESCE = 6,
  IDC_COA_EXAMINE = 1,
  IDC_COA_DEFAULTS = 1626,
  IDC_COA_DISTSPN = 1617,
  IDC_COA_SHARPSPN = 1619,
  IDC_COA_CONSISTSPN = 1621,
  IDC_COA_ONLYSEL = 1625,
  IDC_COA_SUPERVISED = 1623,
  IDC_COA_NONOVERLAP = 1622,
  IDC_COA_RESULT = 1624,
};

// The command over the active object: refuses 360-VR shots and unsolved
// objects with a message, else runs the dialog and, on "Coalesce", merges
// as the step "Coalesce trackers".
void CoalesceNearbyTrackers(QilI* scene, int object, HWND mainWindow);

INT_PTR CoalesceDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
