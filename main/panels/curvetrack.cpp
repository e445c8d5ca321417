/*
 * Runs the curve fitter from a modal dialog. Opening fills the one shared parameter block and
 * hands it to the dialog, which keeps its address in the window's user data; OK reads the controls
 * into the block and the curve, then starts the worker. The worker reports through the atomic
 * progress value and watches the cancel flag, while a timer moves the progress bar. When the
 * fitter returns, the worker sends a command that lets the main thread release the views and end
 * the dialog.
 */
#include "panels/curvetrack.h"

#include <cmath>

#include "core/curvetune.h"
#include "core/base/globals.h"
#include "ui/prefcolors.h"
#include "panels/preffont.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "scene/shots/curveadapter.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace {

constexpr UINT kProgressTimer = 1;
constexpr UINT kProgressMs = 250;

// Ties a spinner control to a curve field and its limits, so that filling and reading the dialog
// run over the same table and can't drift apart. The minimum is 0 for each.
struct TrackSpinner {
  int id, field;
  bool integer;
  double maximum, step;
};
const TrackSpinner kTrackSpinners[] = {
    {kCtFilterSize, CurveF::FilterSize, false, 100, 0.1},
    {kCtSearchWidth, CurveF::SearchWidth, true, 100, 1},
    {kCtSharpness, CurveF::AdjSharpness, false, 1, 0.005},
    {kCtRejection, CurveF::AdjRejection, false, 1, 0.005},
};

CurveTrackParams* ParamsOf(HWND hwnd) {
  return reinterpret_cast<CurveTrackParams*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
}

// False for -1 and also for a row beyond the scene's curves; the dialog then works on all curves.
bool ValidCurve(CurveTrackParams* p) { return p->curve >= 0 && p->curve < p->scene->GetSafeCount(A_CURVE); }

// The stored type is checked before reading, so a field that is neither an integer nor a double
// shows as 0.
double CurveValue(QilI* s, int curve, const TrackSpinner& t) {
  if (s->GetSafeType(A_CURVE, curve, t.field) == DT_INT) return s->GetInt(A_CURVE, curve, t.field);
  return s->GetSafeType(A_CURVE, curve, t.field) == DT_DBL ? s->GetDouble(A_CURVE, curve, t.field) : 0;
}

void InitDialog(HWND hwnd, CurveTrackParams* p) {
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(p));
  p->dialog = hwnd;
  AdjustDialogOnOpen(hwnd, kCurveTrackTemplate);
  UIEventNotes::Post(kCurveTrackTemplate, hwnd, 4);
  QilI* s = p->scene;
  const bool curve = ValidCurve(p);
  for (const TrackSpinner& t : kTrackSpinners) {
    Spinner* sp = SpinnerOf(GetDlgItem(hwnd, t.id));
    if (!sp) continue;
    sp->kind = t.integer ? kSpinnerInteger : 0;
    sp->minimum = sp->softMinimum = 0;
    sp->maximum = sp->softMaximum = t.maximum;
    sp->step = t.step;
    if (curve) SpinnerSetValue(sp, CurveValue(s, p->curve, t));
    EnableWindow(GetDlgItem(hwnd, t.id), curve);
  }
  if (curve) {
    Str name;
    s->GetString(&name, A_CURVE, p->curve, CurveF::Name);
    SetDlgItemText(hwnd, kCtGroup, name.Text());
  }
  // Without a valid curve the box is ticked and greyed out, as all curves is the sole choice left.
  // With one, it shows the setting kept from the last time.
  CheckDlgButton(hwnd, kCtDoAll, !curve || p->doAll ? 1 : 0);
  EnableWindow(GetDlgItem(hwnd, kCtDoAll), curve);
  CheckDlgButton(hwnd, kCtOnlyKeyed, p->keyedMode == 1 ? 1 : 0);
  CheckDlgButton(hwnd, kCtOnlyUnkeyed, p->keyedMode == -1 ? 1 : 0);
  CheckDlgButton(hwnd, kCtKeyedOrNot, p->keyedMode == 0 ? 1 : 0);
  CheckDlgButton(hwnd, kCtContinuous, p->continuous ? 1 : 0);
  CheckDlgButton(hwnd, kCtRangeOnly, p->rangeOnly ? 1 : 0);
  SetTimer(hwnd, kProgressTimer, kProgressMs, nullptr);
}

void Go(HWND hwnd, CurveTrackParams* p) {
  if (p->running) return;
  // Reading the controls writes to the scene, so it has to happen before the worker starts using
  // it.
  ReadCurveTrackControls(p, hwnd);
  EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
  p->progress = 0;
  // A cancel left over from an earlier run would otherwise reach the new one.
  p->cancel = 0;
  // From here until the worker's done command the main thread leaves the
  // scene alone: the views draw nothing of it and the open hold keeps
  // auto-save away.
  p->scene->viewSuspended = 1;
  p->running = 1;
  // A return of -1 means no thread was started, so no done command will come; the flag, the views
  // and the button are put back here.
  if (_beginthread(CurveTrackThread, 0, p, "the curve tracker") == static_cast<uintptr_t>(-1)) {
    p->running = 0;
    p->scene->viewSuspended = 0;
    EnableWindow(GetDlgItem(hwnd, IDOK), TRUE);
  }
}

// A cancelled run ends here too, once the fitter has returned, so it also answers kCurveTrackDone
// rather than IDCANCEL. The suspension is lifted before the update because suspended views would
// draw nothing of the scene.
void Finished(HWND hwnd, CurveTrackParams* p) {
  p->running = 0;
  p->scene->viewSuspended = 0;
  UpdateAllViews(p->scene, 0);
  EndDialog(hwnd, kCurveTrackDone);
}

}  // namespace

CurveTrackParams& TheCurveTrackParams() {
  static CurveTrackParams params;
  return params;
}

// Besides filling the parameters, this writes the spinner values into the selected curve's row, so
// it needs the caller's open change and must not run beside the worker.
void ReadCurveTrackControls(CurveTrackParams* p, HWND hwnd) {
  QilI* s = p->scene;
  if (ValidCurve(p)) {
    for (const TrackSpinner& t : kTrackSpinners) {
      const Spinner* sp = SpinnerOf(GetDlgItem(hwnd, t.id));
      if (!sp) continue;
      if (t.integer) s->SetInt(static_cast<int>(sp->value), A_CURVE, p->curve, t.field);
      else s->SetDouble(sp->value, A_CURVE, p->curve, t.field);
    }
    p->doAll = IsDlgButtonChecked(hwnd, kCtDoAll) == 1 ? 1 : 0;
  } else {
    p->doAll = 1;
  }
  // Three buttons fold into one number: only keyed gives 1, only unkeyed -1, and neither of them
  // 0.
  p->keyedMode = IsDlgButtonChecked(hwnd, kCtOnlyKeyed) == 1 ? 1 : IsDlgButtonChecked(hwnd, kCtOnlyUnkeyed) == 1 ? -1 : 0;
  p->continuous = IsDlgButtonChecked(hwnd, kCtContinuous) == 1 ? 1 : 0;
  p->rangeOnly = IsDlgButtonChecked(hwnd, kCtRangeOnly) == 1 ? 1 : 0;
}

void CurveTrackThread(void* arg) {
  auto* p = static_cast<CurveTrackParams*>(arg);
  p->progress = 0;
  QilICurveScene curves(p->scene);
  const int active = p->scene->activeObject.row;
  // A curve of -1 asks for all curves: with curve 3 selected, doAll 0 passes 3 and doAll 1 passes
  // -1.
  CurveToon(&curves, p->doAll ? -1 : p->curve, -1, &active, p->continuous, p->keyedMode, p->rangeOnly, &p->progress,
            &p->cancel);
  // Running ends on the main thread when the dialog gets this: cleared
  // here, a Cancel pressed before the command arrives would close the
  // dialog with the command still on its way and the views held off.
  SendMessage(p->dialog, WM_COMMAND, kCurveTrackDone, 0);
}

// The scene, curve and run flags are reset for each opening; the check box and keyed choices stay
// in the shared block from the last use.
INT_PTR OpenCurveTrackDialog(QilI* s, int curve) {
  CurveTrackParams& p = TheCurveTrackParams();
  p.scene = s;
  p.curve = curve;
  p.dialog = nullptr;
  p.running = 0;
  p.cancel = 0;
  p.progress = 0;
  return DialogBoxParam(AppInstance, kCurveTrackTemplate, s->mainWindow, CurveTrackDlgProc, reinterpret_cast<LPARAM>(&p));
}

INT_PTR CurveTrackDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    InitDialog(hwnd, reinterpret_cast<CurveTrackParams*>(lParam));
    return 1;
  }
  CurveTrackParams* p = ParamsOf(hwnd);
  // Messages that arrive before WM_INITDIALOG or after WM_DESTROY find no parameters and stay
  // unhandled.
  if (!p) return 0;
  switch (msg) {
    case WM_TIMER:
      SendDlgItemMessage(hwnd, kCtProgress, PBM_SETPOS, static_cast<WPARAM>(std::lround(p->progress.load())), 0);
      return 1;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: Go(hwnd, p); return 1;
        case IDCANCEL:
          // During a run Cancel just raises the flag; the dialog stays open until the worker's
          // command arrives, since the thread still uses its window and parameters.
          if (p->running) p->cancel = 1;
          else EndDialog(hwnd, IDCANCEL);
          return 1;
        case kCurveTrackDone: Finished(hwnd, p); return 1;
        default: return 0;
      }
    case WM_CLOSE:
      // Closing is swallowed while the worker runs. Otherwise it stores the controls first, which
      // an idle Cancel doesn't do.
      if (p->running) return 1;
      ReadCurveTrackControls(p, hwnd);
      EndDialog(hwnd, 1);
      return 1;
    case WM_DESTROY:
      UIEventNotes::Post(kCurveTrackTemplate, hwnd, 5);
      KillTimer(hwnd, kProgressTimer);
      p->dialog = nullptr;
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      return 0;
    default: {
      INT_PTR answer = 0;
      return msg != WM_PAINT && HandlePrefColourMessage(hwnd, msg, wParam, &answer) ? answer : 0;
    }
  }
}
