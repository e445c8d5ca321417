// The "Approximate Keys" dialog. One undo hold stays open from its opening
// to OK or Cancel; every change of either value cancels it and opens a new
// one, so each preview starts from the keys as they were when the dialog
// opened. The result is rerun on value changes and cancelled drags, not on
// a drag's begin and end, which change no value.
#include "graph/editor/greditapprox.h"

#include <algorithm>
#include <cmath>

#include "graph/chanroot.h"
#include "graph/editor/gredit.h"
#include "graph/keyapprox.h"
#include "graph/keyvalue.h"
#include "panels/preffont.h"
#include "panels/spinner.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

constexpr UINT kSpinnerNote = 1906;
constexpr WORD kSpinnerDragBegins = 1, kSpinnerDragEnds = 4;

Gredit* EditorOf(HWND dialog) { return reinterpret_cast<Gredit*>(GetWindowLongPtr(dialog, GWLP_USERDATA)); }

double ValueOf(HWND dialog, int id) {
  Spinner* s = SpinnerOf(GetDlgItem(dialog, id));
  return s ? s->value : 0;
}

void SetUp(HWND dialog, int id, int kind, double step, double value) {
  Spinner* s = SpinnerOf(GetDlgItem(dialog, id));
  if (!s) return;
  s->kind = kind;
  s->decimals = kind == kSpinnerInteger ? 0 : 3;
  s->minimum = s->softMinimum = 0;
  s->maximum = s->softMaximum = 1000;
  s->step = step;
  s->defaultValue = kind == kSpinnerInteger ? 24 : 1;
  SpinnerSetValue(s, value);
}

// Runs the approximation with the shown values and shows its report.
void Run(HWND dialog, Gredit* e) {
  const int maxKeys = static_cast<int>(std::lround(ValueOf(dialog, kApproxMaxKeys)));
  const double limit = ValueOf(dialog, kApproxErrorLimit);
  ChannelRoot* root = e->GetRoot();
  Str report;
  ApproximateSelectedKeys(e, root, maxKeys, &report, limit);
  delete root;
  SetDlgItemText(dialog, kApproxReport, report.Text());
  UpdateAllViews(e->db, 0);
}

BOOL InitDialog(HWND dialog, Gredit* e) {
  SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(e));
  AdjustDialogOnOpen(dialog, kApproxDialog);
  VuState state;
  const bool open = VuCache::OpenWindowState(&TheVuCache, &state, kApproxWindowKind, 0, 1, dialog);
  const ApproxLastValues& last = ApproxLast();
  double keys = last.maxKeys != 0 ? last.maxKeys : 24, limit = last.errorLimit != 0 ? last.errorLimit : 1;
  if (open) {
    state.GetDouble("stopcnt", &keys, keys);
    state.GetDouble("errlim", &limit, limit);
  }
  SetUp(dialog, kApproxMaxKeys, kSpinnerInteger, 1, std::isfinite(keys) ? keys : 24);
  SetUp(dialog, kApproxErrorLimit, kSpinnerDecimal, 0.01, std::isfinite(limit) ? limit : 1);
  e->db->Begin(QM_BEGIN_TAG);
  Run(dialog, e);
  RECT r{};
  if (open && state.GetPlacement(&r) && r.left < r.right)
    SetWindowPos(dialog, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  if (open) state.End();
  UIEventNotes::Post(kApproxDialog, dialog, 4);
  return TRUE;
}

void SaveState(HWND dialog) {
  VuState state;
  if (!VuCache::SaveWindowState(&TheVuCache, &state, dialog)) return;
  const double keys = std::round(ValueOf(dialog, kApproxMaxKeys)), limit = ValueOf(dialog, kApproxErrorLimit);
  state.SetDouble("stopcnt", keys);
  state.SetDouble("errlim", limit);
  ApproxLast() = ApproxLastValues{static_cast<int>(keys), limit};
  state.End();
}

}  // namespace

ApproxLastValues& ApproxLast() {
  static ApproxLastValues last;
  return last;
}

INT_PTR ApproximateKeysDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  Gredit* e = msg == WM_INITDIALOG ? nullptr : EditorOf(dialog);
  INT_PTR coloured = 0;
  if (DialogColours(dialog, msg, wParam, &coloured)) return coloured;
  switch (msg) {
    case WM_INITDIALOG:
      return InitDialog(dialog, reinterpret_cast<Gredit*>(lParam));
    case kSpinnerNote: {
      const WORD note = HIWORD(wParam);
      if (!e || note == kSpinnerDragBegins || note == kSpinnerDragEnds) return FALSE;
      e->db->Cancel();
      e->db->Begin(QM_BEGIN_TAG);
      Run(dialog, e);
      return FALSE;
    }
    case WM_COMMAND:
      if (!e) return FALSE;
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 1);
      if (LOWORD(wParam) == IDOK) {
        e->db->Accept("Approximate keys");
        EndDialog(dialog, 1);
      } else if (LOWORD(wParam) == IDCANCEL) {
        e->db->Cancel();
        UpdateAllViews(e->db, 0);
        EndDialog(dialog, 2);
      }
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 2);
      return FALSE;
    case WMU_SAVEVIEWSTATE:
      SaveState(dialog);
      return FALSE;
    case WM_DESTROY:
      VuCache::CloseWindowState(&TheVuCache, dialog);
      UIEventNotes::Post(kApproxDialog, dialog, 5);
      return FALSE;
    default:
      return FALSE;
  }
}

void ApproximateKeysDialog(Gredit* editor) {
  DialogBoxParam(nullptr, kApproxDialog, editor->hwnd, ApproximateKeysDlgProc, reinterpret_cast<LPARAM>(editor));
}
