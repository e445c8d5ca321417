// "Coalesce closest in 3-D" (menu command 40703) in its small modeless
// dialog (template 243): dragging the distance spinner previews the merges
// inside an undo hold cancelled on release; "Coalesce" makes them one step.
// One dialog per scene; the command toggles it. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int IDD_COACLOSE = 243;
constexpr int IDM_LAUNCH_COACLOSE = 40703;

enum : int {
  IDC_COACL_COALESCE = 6,
  IDC_COACL_DISTSPN = 2339,
  IDC_COACL_COUNTSPN = 2340,
  IDC_COACL_IGNCOLOR = 2341,
  IDC_COACL_RESULT = 2342,
};

// Opens the dialog, or closes it when the scene has it open already.
void OpenCoalesceClosest(QilI* scene);
// The scene's open dialog, or null.
HWND CoalesceClosestWindow(QilI* scene);

INT_PTR CoalesceClosestDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
