/*
 * Runs the modal dialog that previews and applies finalizing of the selected trackers. Init fills
 * the controls from the active object and the active shot, opens an undo hold and makes the first
 * run. A control change goes through Rerun, which cancels that hold, opens a new one and calls
 * FinalizeTrackers to read the controls back. The hold is still open when the dialog closes, and
 * RunFinalizeTrackers accepts or cancels it by the dialog's answer.
 */
#include "panels/finalizedlg.h"

#include <algorithm>
#include <cmath>

#include "core/base/globals.h"
#include "ui/prefcolors.h"
#include "panels/preffont.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tools/finalize.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"

namespace {

QilI* SceneOf(HWND dialog) { return reinterpret_cast<QilI*>(GetWindowLongPtr(dialog, GWLP_USERDATA)); }
Spinner* SpinnerAt(HWND dialog, int id) { return SpinnerOf(GetDlgItem(dialog, id)); }

double Value(HWND dialog, int id) {
  const Spinner* sp = SpinnerAt(dialog, id);
  return sp ? sp->value : 0;
}
int Whole(HWND dialog, int id) { return static_cast<int>(std::lround(Value(dialog, id))); }

void SetUp(HWND dialog, int id, int kind, double lo, double hi, double step, double value) {
  Spinner* sp = SpinnerAt(dialog, id);
  if (!sp) return;
  sp->kind = kind;
  sp->minimum = sp->softMinimum = lo;
  sp->maximum = sp->softMaximum = hi;
  sp->step = step;
  sp->decimals = kind == kSpinnerDecimal ? 3 : 0;
  // std::clamp needs lo <= hi, so a frame control relies on the shot's start not exceeding its
  // stop. A stored gap window of 0 gets the default 1 here.
  sp->defaultValue = std::clamp(value, lo, hi);
  SpinnerSetValue(sp, value);
}

int ShotStart(QilI* s) { return s->GetInt(A_SHOT, s->activeShot, ShotF::Start); }
int ShotStop(QilI* s) { return s->GetInt(A_SHOT, s->activeShot, ShotF::Stop); }

// Every change starts again from the scene as it was when the dialog opened.
void Rerun(QilI* s, HWND dialog, int force) {
  // Restoring the scene first keeps runs from stacking: going from filter 5 to 6 filters the
  // original paths with 6, not the paths already filtered with 5.
  if (s->holding) s->Cancel();
  s->Begin(QM_BEGIN_TAG);
  FinalizeTrackers(s, dialog, force);
}

void SetRange(QilI* s, HWND dialog, int first, int last) {
  // Both ends are written before the one rerun, which reads its range back from these spinners.
  SpinnerSetValue(SpinnerAt(dialog, IDC_FIN_BEGIN), first);
  SpinnerSetValue(SpinnerAt(dialog, IDC_FIN_END), last);
  Rerun(s, dialog, 0);
}

void Init(HWND dialog, QilI* s) {
  SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  AdjustDialogOnOpen(dialog, kFinalizeTemplate);
  s->RefreshSelection();
  Tab<int> sel;
  s->GetSelectedOfObject(s->activeObject.row, &sel);
  char text[64];
  snprintf(text, sizeof text, "%d affected trackers", sel.Count());
  SetDlgItemText(dialog, IDC_FIN_AFFECTED, text);
  const int o = s->activeObject.row;
  SetUp(dialog, IDC_FIN_FILTER, kSpinnerInteger, 0, 100, 1, s->GetInt(A_OBJ, o, ObjF::FinalizeFilter));
  SetUp(dialog, IDC_FIN_GAP, kSpinnerInteger, 0, 30, 1, s->GetInt(A_OBJ, o, ObjF::FinalizeGap));
  SetUp(dialog, IDC_FIN_WINDOW, kSpinnerInteger, 1, 30, 1, s->GetInt(A_OBJ, o, ObjF::FinalizeWindow));
  SetUp(dialog, IDC_FIN_STRENGTH, kSpinnerDecimal, 0, 1, 0.005, s->GetDouble(A_OBJ, o, ObjF::FinalizeStrength));
  const int start = ShotStart(s), stop = ShotStop(s);
  SetUp(dialog, IDC_FIN_BEGIN, kSpinnerFrame, start, stop, 1, start);
  SetUp(dialog, IDC_FIN_END, kSpinnerFrame, start, stop, 1, stop);
  // Must come before the first run: FinalizeTrackers reads this box and stores it as the
  // remembered setting, so a box not yet set would turn the setting off.
  CheckDlgButton(dialog, IDC_FIN_LIVE, FinalizeLiveUpdate() ? BST_CHECKED : BST_UNCHECKED);
  s->Begin(QM_BEGIN_TAG);
  FinalizeTrackers(s, dialog, 0);
  UIEventNotes::Post(kFinalizeTemplate, dialog, 4);
}

void Command(QilI* s, HWND dialog, int id) {
  switch (id) {
    case IDOK:
      // FinalizeTrackers records the ticked box, so after OK the next dialog opens with live
      // update on.
      CheckDlgButton(dialog, IDC_FIN_LIVE, BST_CHECKED);
      Rerun(s, dialog, 1);
      EndDialog(dialog, 1);
      return;
    case IDCANCEL:
      EndDialog(dialog, 2);
      return;
    case IDC_FIN_LIVE:
      // Unticking also passes here: the cancel takes the preview out of the scene, and the
      // unforced run then stops before changing anything.
      Rerun(s, dialog, 0);
      return;
    case IDC_FIN_ENTIRE:
      SetRange(s, dialog, ShotStart(s), ShotStop(s));
      return;
    case IDC_FIN_PLAYBACK:
      SetRange(s, dialog, s->playStart, s->playStop);
      return;
    default:
      return;
  }
}

}  // namespace

int& FinalizeLiveUpdate() {
  static int live = 0;
  return live;
}

void FinalizeTrackers(QilI* s, HWND dialog, int force) {
  const bool live = IsDlgButtonChecked(dialog, IDC_FIN_LIVE) == BST_CHECKED;
  // Stored before the early return, so that switching live update off is remembered too.
  FinalizeLiveUpdate() = live ? 1 : 0;
  if (!live && !force) return;
  FinalizeSettings c;
  c.filterFrames = Whole(dialog, IDC_FIN_FILTER);
  c.maxGap = Whole(dialog, IDC_FIN_GAP);
  c.gapWindow = Whole(dialog, IDC_FIN_WINDOW);
  c.first = Whole(dialog, IDC_FIN_BEGIN);
  c.last = Whole(dialog, IDC_FIN_END);
  c.strength = Value(dialog, IDC_FIN_STRENGTH);
  FinalizeSelectedTrackers(s, c);
  UpdateAllViews(s, 0);
}

INT_PTR FinalizeDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(dialog, reinterpret_cast<QilI*>(lParam));
    UpdateAllViews(reinterpret_cast<QilI*>(lParam), 0);
    return 1;
  }
  // Messages sent before WM_INITDIALOG find no scene pointer yet.
  QilI* s = SceneOf(dialog);
  if (!s) return 0;
  INT_PTR painted = 0;
  if (HandlePrefColourMessage(dialog, msg, wParam, &painted)) return painted;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 1);
      Command(s, dialog, LOWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 2);
      return 1;
    case WMU_SPINNERNOTIFY:
      if (wParam & SPN_CHANGED) {
        Rerun(s, dialog, 0);
        UpdateAllViews(s, 0);
      }
      return 1;
    case WM_DESTROY:
      UIEventNotes::Post(kFinalizeTemplate, dialog, 5);
      return 0;
    default:
      return 0;
  }
}

int FinalizeTrackersDialog(QilI* s) {
  return static_cast<int>(
      DialogBoxParam(AppInstance, kFinalizeTemplate, s->mainWindow, FinalizeDlgProc, reinterpret_cast<LPARAM>(s)));
}

void RunFinalizeTrackers(QilI* s) {
  const int answer = FinalizeTrackersDialog(s);
  // If the dialog could not be created, Init never ran and opened no hold, so there is nothing to
  // accept or cancel.
  if (s->holding != 1) return;
  if (answer == 1) {
    s->Accept("Finalize Trackers");
  } else {
    s->Cancel();
  }
  UpdateAllViews(s, 0);
}
