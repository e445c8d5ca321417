// "Lens Workflow Assistant for Changing Images" (template 202), shown
// before Change Shot Images: how the scene's settings should follow the
// new images.
#pragma once

#include "core/base/win32.h"

constexpr int kLensWorkflowDialog = 202;
enum : int {
  kWorkflowOk = 1, kWorkflowCancel = 2,
  kWorkflowSaved = 1897,  // "Switch to saved footage --- reset image processor"
  kWorkflowCgi = 1898,    // "Re-distort CGI --- change to Apply mode"
  kWorkflowOther = 1899,  // "Other --- don't do anything special"
  kWorkflowIntro = 1900, kWorkflowAdvice = 1901,
};

// The creation parameter is the scene (QilI*), for the tooltips. OK ends
// the dialog with the first checked choice, in the order above, or 1 when
// none is checked; Cancel and the close box with 2.
INT_PTR LensWorkflowDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// The "changeimages" tooltip table, among the program's named tables
// (start-up, with the shot settings' tables).
void RegisterLensWorkflowTooltipTable();
