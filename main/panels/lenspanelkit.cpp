/*
 * Finds the camera that an examined object's lens belongs to, and loads dialog controls for the
 * lens panels. The helpers look each control up by id and do nothing when the dialog lacks it.
 * Enable states, check states and key markers are compared with the current ones first, so an
 * unchanged control is not repainted for them.
 */
#include "panels/lenspanelkit.h"

#include <cmath>

#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"

LensTarget FindLensTarget(QilI* s) {
  LensTarget t;
  t.examined = GetExaminedObject(s);
  ObjRef c = t.examined;
  // With row 5 hosted by 2 and row 2 naming itself, the walk ends at 2. A host outside the table
  // ends it too, and the limit of 64 hops ends a loop such as 3 to 4 to 3.
  for (int hops = 0; c.Ok() && hops < 64; ++hops) {
    const int host = s->GetInt(A_OBJ, c.row, ObjF::Host);
    if (host == c.row || host < 0 || host >= s->GetCount(A_OBJ)) break;
    c = ObjRef{host};
  }
  t.camera = c;
  t.model = c.Ok() ? s->GetInt(A_OBJ, c.row, ObjF::AdvLensType) : 1;
  return t;
}

namespace lenskit {

void SetUpSpinner(HWND hwnd, int id, int kind, double lo, double hi, double step, double reset, int decimals) {
  Spinner* sp = SpinnerOf(GetDlgItem(hwnd, id));
  if (!sp) return;
  sp->kind = kind;
  sp->minimum = lo;
  sp->maximum = hi;
  sp->step = step;
  sp->defaultValue = reset;
  sp->decimals = decimals;
  SpinnerSetValue(sp, reset);
}

void ShowSpinner(HWND hwnd, int id, double v, int keyed) {
  Spinner* sp = SpinnerOf(GetDlgItem(hwnd, id));
  if (!sp) return;
  if (std::isfinite(v)) SpinnerSetValue(sp, v);
  if (sp->keyIndicator != keyed) {
    sp->keyIndicator = keyed;
    InvalidateRect(sp->window, nullptr, TRUE);
  }
}

void Enable(HWND hwnd, int id, bool on) {
  HWND c = GetDlgItem(hwnd, id);
  if (c && (IsWindowEnabled(c) != 0) != on) EnableWindow(c, on);
}

void SetChecked(HWND hwnd, int id, int state) {
  if (HWND c = GetDlgItem(hwnd, id); c && SendMessage(c, BM_GETCHECK, 0, 0) != state)
    SendMessage(c, BM_SETCHECK, state, 0);
}

}  // namespace lenskit
