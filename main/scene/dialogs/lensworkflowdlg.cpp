/*
 * Asks how the scene should follow new images and hands the answer back as the dialog's result.
 * The choice lives only in the radio buttons until OK reads it; the window's user data holds the
 * tooltip window from opening to WM_DESTROY.
 */
#include "scene/dialogs/lensworkflowdlg.h"

#include "panels/preffont.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "ui/panels/itemswap.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/prefcolors.h"
#include "ui/uieventnotes.h"

class QilI;

namespace {

const ToolTipRow kChangeImagesTips[] = {
    {kWorkflowSaved, "You have saved the output of the image preprocessor to disk, and are now loading the saved "
                     "sequence."},
    {kWorkflowCgi, "You have rendered some CGI footage and wish to re-distort it, then composite with the original "
                   "footage."},
    {kWorkflowOther, "Changing images for other reasons."},
    {0, nullptr},
};

int Chosen(HWND dlg) {
  for (int id : {kWorkflowSaved, kWorkflowCgi, kWorkflowOther})
    if (IsDlgButtonChecked(dlg, id) == BST_CHECKED) return id;
  // With no button checked the result is 1, which lies outside the choice ids 1897 to 1899, so the
  // caller can tell it from a choice.
  return 1;
}

}  // namespace

INT_PTR LensWorkflowDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      AdjustDialogOnOpen(dlg, kLensWorkflowDialog);
      CheckDlgButton(dlg, kWorkflowOther, BST_CHECKED);
      HWND tips = CreateDialogToolTips(reinterpret_cast<QilI*>(lParam), kChangeImagesTips, dlg, 0);
      SetWindowLongPtr(dlg, GWLP_USERDATA, reinterpret_cast<intptr_t>(tips));
      // Cancel takes the place OK has in the template, and OK Cancel's.
      SwapDlgItemPlaces(dlg, kWorkflowOk, kWorkflowCancel);
      UIEventNotes::Post(kLensWorkflowDialog, dlg, 4);
      return 1;
    }
    case WM_CLOSE:
      EndDialog(dlg, kWorkflowCancel);
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id != kWorkflowOk && id != kWorkflowCancel) return 0;
      UIEventNotes::Post(id, dlg, 1);
      EndDialog(dlg, id == kWorkflowOk ? Chosen(dlg) : kWorkflowCancel);
      // Still valid after EndDialog, which only marks a modal dialog for closing; the window goes
      // once this procedure has returned.
      UIEventNotes::Post(id, dlg, 2);
      return 1;
    }
    case WM_DESTROY:
      UIEventNotes::Post(kLensWorkflowDialog, dlg, 5);
      // The tooltip window goes with the dialog.
      if (HWND tips = reinterpret_cast<HWND>(GetWindowLongPtr(dlg, GWLP_USERDATA))) {
        SetWindowLongPtr(dlg, GWLP_USERDATA, 0);
        if (IsWindow(tips)) DestroyWindow(tips);
      }
      return 0;
    default: {
      INT_PTR answer = 0;
      if (HandlePrefColourMessage(dlg, msg, wParam, &answer)) return answer;
      return 0;
    }
  }
}

// The function-local static is built on the first call, so calling this again registers nothing
// twice.
void RegisterLensWorkflowTooltipTable() { static ToolTipTable table("changeimages", kChangeImagesTips); }
