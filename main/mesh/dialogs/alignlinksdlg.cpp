/*
 * Shows a set of option bits as check boxes and radio buttons and edits them in place in the
 * caller's word. Each press on an option changes one bit, after which the whole word is normalised
 * and all the controls are set again from it, so the controls hold no state of their own. The
 * state record lives on the stack of the function that runs the dialog and is reached through the
 * window's user data.
 */
#include "mesh/dialogs/alignlinksdlg.h"

#include "core/base/globals.h"
#include "mesh/meshalign.h"
#include "ui/prefcolors.h"
#include "panels/preffont.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "tracker/panels/dlgctl.h"
#include "ui/uieventnotes.h"

namespace {

struct AlignDialogState {
  QilI* scene;
  int* options;
  int opened;  // the word as it was, for Cancel and close
};

AlignDialogState* StateOf(HWND dialog) {
  return reinterpret_cast<AlignDialogState*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
}

void EndRestoring(HWND dialog, AlignDialogState* s) {
  *s->options = s->opened;
  EndDialog(dialog, 0);
}

}  // namespace

int NormalizeAlignOptions(int o) {
  if (!(o & kAlignUniformScale)) o &= ~(kAlignUniformScale | kAlignAxisScale);
  // Moving the world rules out per-axis scaling but not uniform scaling: with all three bits set,
  // uniform scaling and moving the world remain.
  if (o & kAlignMoveWorld) o &= ~kAlignAxisScale;
  if (o & kAlignAxisScale) o |= kAlignUniformScale;
  return o;
}

void UpdateAlignViaLinksDialog(HWND dialog) {
  AlignDialogState* s = StateOf(dialog);
  if (!s) return;
  // The normalised word is stored back as well as shown, so the caller never receives a
  // combination the boxes do not display.
  const int o = *s->options = NormalizeAlignOptions(*s->options);
  CheckDlgBox(dialog, IDC_ALIGN_UNIFORM, o & kAlignUniformScale);
  CheckDlgBox(dialog, IDC_ALIGN_AXES, o & kAlignAxisScale);
  // Per-axis scaling is open only where the rules above would keep it: a
  // box that takes a press and stays clear tells the user nothing.
  if (HWND axes = GetDlgItem(dialog, IDC_ALIGN_AXES))
    EnableWindow(axes, (o & kAlignUniformScale) && !(o & kAlignMoveWorld));
  CheckDlgBox(dialog, IDC_ALIGN_STORE_LOCKS, o & kAlignStoreLocks);
  CheckDlgBox(dialog, IDC_ALIGN_WORLD_TO_MESH, o & kAlignMoveWorld);
  // The two radio buttons show one bit and its inverse, so exactly one is checked.
  CheckDlgBox(dialog, IDC_ALIGN_TO_TRACKERS, !(o & kAlignMoveWorld));
}

INT_PTR AlignViaLinksDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto* s = reinterpret_cast<AlignDialogState*>(lParam);
    SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
    AdjustDialogOnOpen(dialog, IDD_ALIGNLINKS);
    UpdateAlignViaLinksDialog(dialog);
    s->opened = *s->options;
    UIEventNotes::Post(IDD_ALIGNLINKS, dialog, 4);
    return 1;
  }
  INT_PTR painted = 0;
  if (HandlePrefColourMessage(dialog, msg, wParam, &painted)) return painted;
  AlignDialogState* s = StateOf(dialog);
  // There is no state before WM_INITDIALOG or after WM_DESTROY, yet messages still arrive then.
  if (!s) return 0;
  switch (msg) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      UIEventNotes::Post(id, dialog, 1);
      int& o = *s->options;
      switch (id) {
        // Nothing is copied on OK, since each press has already changed the caller's word.
        case 1: EndDialog(dialog, 1); break;
        case 2: EndRestoring(dialog, s); break;
        case IDC_ALIGN_TO_TRACKERS: o &= ~kAlignMoveWorld; break;
        case IDC_ALIGN_WORLD_TO_MESH: o |= kAlignMoveWorld; break;
        case IDC_ALIGN_UNIFORM: o ^= kAlignUniformScale; break;
        case IDC_ALIGN_AXES: o ^= kAlignAxisScale; break;
        case IDC_ALIGN_STORE_LOCKS: o ^= kAlignStoreLocks; break;
        default: break;
      }
      // Relies on the five control ids being consecutive, 2048 to 2052.
      if (id >= IDC_ALIGN_TO_TRACKERS && id <= IDC_ALIGN_STORE_LOCKS) UpdateAlignViaLinksDialog(dialog);
      UIEventNotes::Post(id, dialog, 2);
      return 1;
    }
    case WM_CLOSE: EndRestoring(dialog, s); return 1;
    case WM_DESTROY:
      UIEventNotes::Post(IDD_ALIGNLINKS, dialog, 5);
      // The state dies with the caller's stack frame; clearing the pointer keeps later messages
      // away from it.
      SetWindowLongPtr(dialog, GWLP_USERDATA, 0);
      return 0;
    default: return 0;
  }
}

int RunAlignViaLinksDialog(QilI* scene, HWND parent, int* options) {
  AlignDialogState s{scene, options, *options};
  const INT_PTR answer =
      DialogBoxParam(AppInstance, IDD_ALIGNLINKS, parent, AlignViaLinksDialogProc, reinterpret_cast<LPARAM>(&s));
  // A dialog that could not be created gives 0 or -1, which counts as cancelled.
  return answer == 1 ? 1 : 0;
}
