/*
 * Imports the selected trackers into the clicked curve, once the click and the selection have been
 * checked and a small modal dialog has asked for two numbers. RoughCurveImport keeps the answers
 * in a RoughImportAsk on its own stack, and the dialog procedure reaches it through the window's
 * user data. That pointer stays good because DialogBoxParam returns only after the dialog has
 * ended. Without OK nothing is imported.
 */
#include <memory>
#include <vector>

#include "core/base/globals.h"
#include "curves/access/flexthing.h"
#include "curves/roughfit.h"
#include "panels/curvetrack.h"
#include "panels/flexmouse.h"
#include "ui/prefcolors.h"
#include "panels/preffont.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"

namespace {

struct RoughImportAsk {
  RoughImportRun run;
  int trackers = 1;  // selected, the spinner's top
};

void SetUpSpinner(HWND hwnd, int id, int top) {
  Spinner* sp = SpinnerOf(GetDlgItem(hwnd, id));
  if (!sp) return;
  sp->kind = kSpinnerInteger;
  sp->minimum = sp->softMinimum = 1;
  sp->maximum = sp->softMaximum = top;
  sp->step = 1;
  sp->defaultValue = 1;
  SpinnerSetValue(sp, 1);
}

// The cast drops a fraction, so 3.9 is read as 3; the fallback serves a control without a spinner.
int SpinnerInt(HWND hwnd, int id, int fallback) {
  const Spinner* sp = SpinnerOf(GetDlgItem(hwnd, id));
  return sp ? static_cast<int>(sp->value) : fallback;
}

void Say(QilI* s, const char* text) { MessageBox(s->mainWindow, text, "Quillmere", MB_ICONEXCLAMATION | MB_OK); }

}  // namespace

INT_PTR RoughImportDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has stored the pointer, which is why WM_COMMAND tests it.
  auto* ask = reinterpret_cast<RoughImportAsk*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_INITDIALOG: {
      ask = reinterpret_cast<RoughImportAsk*>(lParam);
      SetWindowLongPtr(hwnd, GWLP_USERDATA, lParam);
      AdjustDialogOnOpen(hwnd, kRoughImportTemplate);
      SetUpSpinner(hwnd, kRiMinTrackers, ask->trackers);
      SetUpSpinner(hwnd, kRiEvery, 500);
      Str text;
      text.Printf("out of %d", ask->trackers);
      SetDlgItemText(hwnd, kRiOutOf, text.Text());
      return 1;
    }
    case WM_COMMAND:
      if (!ask) return 0;
      if (LOWORD(wParam) == IDOK) {
        ask->run.minTrackers = SpinnerInt(hwnd, kRiMinTrackers, 1);
        ask->run.step = SpinnerInt(hwnd, kRiEvery, 1);
        EndDialog(hwnd, IDOK);
        return 1;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(hwnd, IDCANCEL);
        return 1;
      }
      return 0;
    default: {
      INT_PTR answer = 0;
      return msg != WM_PAINT && HandlePrefColourMessage(hwnd, msg, wParam, &answer) ? answer : 0;
    }
  }
}

void RoughCurveImport(QilI* s, Thing* clicked) {
  if (!clicked || clicked->GetKind() != KIND_CURVE) return Say(s, "Click on the curve to import to");
  const int curve = clicked->GetCurve();
  // A Thing can name a row outside the curve table; the range test keeps GetInt below from reading
  // it.
  if (curve < 0 || curve >= s->GetSafeCount(A_CURVE)) return Say(s, "Click on the curve to import to");
  std::vector<int> trackers;
  SelectedCameraTrackers(s, s->GetInt(A_CURVE, curve, CurveF::Object), &trackers);
  if (trackers.empty()) return Say(s, "Pre-select trackers to import from");
  RoughImportAsk ask;
  ask.trackers = static_cast<int>(trackers.size());
  const INT_PTR answer =
      DialogBoxParam(AppInstance, kRoughImportTemplate, s->mainWindow, RoughImportDlgProc, reinterpret_cast<LPARAM>(&ask));
  if (answer != IDOK) return;
  // The step's sign carries the playback direction: 5 entered at a rate of 0 or below runs with
  // -5.
  if (!(s->ui.pbRate > 0)) ask.run.step = -ask.run.step;
  RunRoughImport(s, curve, ask.run);
  // Only a click on the whole curve selects it and disarms the tool; a click on another part
  // leaves both as they were.
  if (clicked->GetPart() == kFlexWhole) {
    CurveThing whole(s, FlexThingCode(curve, kFlexWhole));
    SelectThing(s, &whole);
    TheFlexPanelState().roughArmed = 0;
  }
}
