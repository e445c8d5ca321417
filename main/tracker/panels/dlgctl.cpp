/*
 * Wraps spinner, check box and placement calls for dialogs, finding each control by dialog and id;
 * the spinner helpers do nothing, or give 0, when SpinnerOf returns null.
 */
#include "tracker/panels/dlgctl.h"

#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/geometry.h"
#include "platform/window.h"
#include "ui/vucache.h"

void SetUpDlgSpinner(HWND dialog, int id, int kind, double minimum, double maximum, double step,
                     double byDefault) {
  Spinner* s = SpinnerOf(GetDlgItem(dialog, id));
  if (!s) return;
  s->kind = kind;
  s->minimum = minimum;
  s->maximum = maximum;
  s->step = step;
  s->defaultValue = byDefault;
}

void SetDlgSpinner(HWND dialog, int id, double value) {
  if (Spinner* s = SpinnerOf(GetDlgItem(dialog, id))) SpinnerSetValue(s, value);
}

double DlgSpinnerValue(HWND dialog, int id) {
  Spinner* s = SpinnerOf(GetDlgItem(dialog, id));
  return s ? s->value : 0;
}

void CheckDlgBox(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

bool DlgBoxChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void PlaceDialog(HWND dialog, HWND over, const VuState& state) {
  // Starts with left beyond right, so the width test below fails unless GetPlacement fills in a
  // real rectangle.
  RECT stored{1, 0, 0, 0};
  RECT mine;
  GetWindowRect(dialog, &mine);
  int x = stored.left, y = stored.top;
  if (state.GetPlacement(&stored) && stored.left < stored.right) {
    x = stored.left, y = stored.top;
  } else {
    RECT o{0, 0, 0, 0};
    if (over) GetWindowRect(over, &o);
    // Halves the leftover space: a window spanning 100 to 900 and a dialog 300 wide give x = 350.
    x = (o.left + o.right - (mine.right - mine.left)) / 2;
    y = (o.top + o.bottom - (mine.bottom - mine.top)) / 2;
  }
  // Only the corner is applied; SWP_NOSIZE keeps the dialog's own size.
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}
