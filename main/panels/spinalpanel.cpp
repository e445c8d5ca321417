/*
 * Runs the panel that edits the scene's four spinal settings and the spinal mode. The settings are
 * scene fields and change inside undoable holds, while the mode sits in the interface's `ui`
 * record and is saved with the window's view state. SpinalPanelProc takes the messages: commands
 * go to Command, spinner notifications to SpinnerEdit, and refresh messages copy the scene back
 * into the controls. A drag of the weight also drives the live solve, which has to begin, follow
 * and end inside the spinner's hold. SpinalState carries the panel handle, the tooltips and the
 * tint between these routines.
 */
#include "panels/spinalpanel.h"

#include "core/base/globals.h"
#include "panels/floatwin.h"
#include "ui/prefcolors.h"
#include "panels/preffont.h"
#include "panels/spinal.h"
#include "panels/spinal_pvt.h"
#include "panels/spinner.h"
#include "panels/swatch.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "ui/actions.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

constexpr int kSpinalMenu = 40245;  // the view state's window kind: "Spinal Editing"
constexpr int kFullSolveAction = 1160;
constexpr int kOnColour = 213;   // "Navigation Button": spinal editing is on
constexpr int kOffColour = 88;   // "UI Background"
// kDefaults, kTimeFields, kSpinners and the preference ids counted from SpinalLockWeight share one
// slot order: 0 weight, 1 drag time, 2 release time. Reordering one of them alone would put values
// into the wrong field.
constexpr double kDefaults[3] = {15, 1, 5};  // weight, drag time, release time
constexpr int kTimeFields[3] = {ScnF::SpinalLockWeight, ScnF::SpinalDragTime, ScnF::SpinalReleaseTime};
constexpr int kSpinners[3] = {IDC_SPINAL_WEISPN, IDC_SPINAL_DRAGSPN, IDC_SPINAL_DONESPN};

// The table is handed over without a count, so the {0, nullptr} row marks its end and must stay
// last.
const ToolTipRow kSpinalTips[] = {
    {IDC_SPINAL_ENABLE, "Turn spinal path editing on and off"},
    {IDC_SPINAL_WEISPN, "Set the (soft) lock weight assigned when moving the camera/object for spinal editing"},
    {IDC_SPINAL_DRAGSPN, "Time in seconds allowed to update the solution before getting another mouse position"},
    {IDC_SPINAL_DONESPN, "Time in seconds allowed for refining the solution when the mouse is released"},
    {IDC_SPINAL_UPDATE, "Whether or not ZWTs, lights, etc should be updated while the mouse is dragged"},
    {IDC_SPINAL_STORE, "Store the current spinal settings as the system preferences"},
    {IDC_SPINAL_GETPREFS, "Restore the spinal settings from the preferences"},
    {IDC_SPINAL_DEFAULTS, "Restore the spinal settings to the factory defaults"},
    {IDC_SPINAL_SOLVE, "Finish the solve with a final 'Go!' solver run"},
    {0, nullptr},
};

Spinner* SpinnerAt(HWND hwnd, int id) { return SpinnerOf(GetDlgItem(hwnd, id)); }

// Sets the limits, not the number shown. Open calls this before SpinalPanelRefresh, so that the
// first SpinnerSetValue clamps to these limits and not to the record's initial 0 to 1e10.
void SetUpSpinner(HWND hwnd, int id, double hi, double step, double reset) {
  Spinner* sp = SpinnerAt(hwnd, id);
  if (!sp) return;
  sp->kind = kSpinnerDecimal;
  sp->minimum = sp->softMinimum = 0;
  sp->maximum = sp->softMaximum = hi;
  sp->step = step;
  sp->defaultValue = reset;
}

double SceneDouble(QilI* s, int field) { return s->GetSafeType(A_SCENE, field) ? s->GetDouble(A_SCENE, field) : 0; }
int SceneInt(QilI* s, int field) { return s->GetSafeType(A_SCENE, field) ? s->GetInt(A_SCENE, field) : 0; }

// One undoable change of the four settings.
void SetSettings(QilI* s, const double values[3], int update, const char* label) {
  s->Begin(QM_BEGIN_TAG);
  for (int i = 0; i < 3; ++i) s->SetDouble(values[i], A_SCENE, kTimeFields[i]);
  s->SetInt(update, A_SCENE, ScnF::SpinalUpdateFlag);
  s->Accept(label);
}

void StorePreferences(QilI* s) {
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  // Relies on four consecutive preference ids: the three numbers at +0 to +2 and the update flag
  // at +3, the layout that the restore in Command reads back.
  for (int i = 0; i < 3; ++i) TheWFPrefs->SetDouble(PrefId::SpinalLockWeight + i, SceneDouble(s, kTimeFields[i]));
  TheWFPrefs->SetInt(SceneInt(s, ScnF::SpinalUpdateFlag), PrefId::SpinalLockWeight + 3);
  TheWFPStore->Accept("Set spinal settings");
}

void Command(QilI* s, HWND hwnd, int id, int code) {
  switch (id) {
    case IDC_SPINAL_SOLVE:
      DoAction(s, kFullSolveAction, 0);
      return;
    case IDC_SPINAL_ENABLE: {
      // A combo box also reports focus and drop-down events as commands; only a new choice may
      // change the mode.
      if (code != CBN_SELCHANGE) return;
      // CB_GETCURSEL gives -1 when nothing is chosen, which the range check drops. Items 0 to 2
      // equal the mode values because Open adds Off, Align and Solve in that order. The mode is no
      // scene field, so no hold is opened for it.
      const LRESULT item = SendDlgItemMessage(hwnd, IDC_SPINAL_ENABLE, CB_GETCURSEL, 0, 0);
      if (item >= 0 && item <= 2) s->ui.spinalMode = static_cast<int>(item);
      break;
    }
    case IDC_SPINAL_UPDATE:
      s->Begin(QM_BEGIN_TAG);
      s->SetInt(IsDlgButtonChecked(hwnd, IDC_SPINAL_UPDATE) == BST_CHECKED, A_SCENE, ScnF::SpinalUpdateFlag);
      s->Accept("Update all on drag");
      break;
    case IDC_SPINAL_STORE:
      StorePreferences(s);
      break;
    case IDC_SPINAL_GETPREFS: {
      double v[3];
      for (int i = 0; i < 3; ++i) v[i] = PrefDouble(PrefId::SpinalLockWeight + i);
      SetSettings(s, v, PrefInt(PrefId::SpinalLockWeight + 3), "Set spinal to preferences");
      break;
    }
    case IDC_SPINAL_DEFAULTS:
      SetSettings(s, kDefaults, 0, "Set spinal to system defaults");
      break;
    default:
      return;
  }
  UpdateAllViews(s, 0);
}

// A drag arrives as separate notifications, a single-shot change as one: an arrow click on the
// weight comes as 3002 | 0x70000 and passes through the begin, changed and end blocks in one call.
// Hence separate ifs in this order instead of a switch.
void SpinnerEdit(QilI* s, HWND hwnd, WPARAM wParam) {
  const int id = static_cast<int>(wParam & 0xFFFF);
  const WPARAM flags = wParam & ~WPARAM{0xFFFF};
  int slot = -1;
  for (int i = 0; i < 3; ++i)
    if (kSpinners[i] == id) slot = i;
  Spinner* sp = SpinnerAt(hwnd, id);
  if (slot < 0 || !sp) return;
  SpinalState& st = SpinalOf(s);
  const bool weight = id == IDC_SPINAL_WEISPN;
  if (flags & SPN_DRAGBEGIN) {
    st.spinnerDrag = id;
    s->Begin(QM_BEGIN_TAG);
    if (weight) SpinalBegin(s, kSpinalWeight);
  }
  if (flags & SPN_CHANGED) {
    // Each change drops the hold of the one before and opens a new one, so a whole drag leaves one
    // undo entry. Going from 15 through 16 to 17 accepts only the write of 17.
    if (s->holding) s->Cancel();
    s->Begin(QM_BEGIN_TAG);
    s->SetDouble(sp->value, A_SCENE, kTimeFields[slot]);
    if (weight) SpinalDrag(s);
  }
  if (flags & SPN_DRAGEND) {
    static const char* const kLabels[3] = {"Spinal editing weight", "Spinal editing drag time",
                                           "Spinal editing release time"};
    // The final solve has to write before Accept closes the hold, or its results would fall
    // outside the undo entry.
    if (weight) SpinalRelease(s);
    if (s->holding) s->Accept(kLabels[slot]);
    st.spinnerDrag = 0;
  }
  if (flags & SPN_DRAGCANCEL) {
    if (weight) SpinalCancel(s);
    if (s->holding) s->Cancel();
    st.spinnerDrag = 0;
  }
  UpdateAllViews(s, 0);
}

void Open(QilI* s, HWND hwnd) {
  // From here on SpinalPanelProc can find its scene; messages that reach the dialog earlier see a
  // null pointer and get the default handling.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  SpinalState& st = SpinalOf(s);
  // Needed before SpinalPanelRefresh below, since ShowSpinalTint finds the panel through the state
  // and not through hwnd.
  st.panel = hwnd;
  AdjustDialogOnOpen(hwnd, kSpinalTemplate);
  if (Swatch* field = SwatchOf(GetDlgItem(hwnd, IDC_SPINAL_TINT))) field->disabled = 1;  // shows, never chooses
  SetUpSpinner(hwnd, IDC_SPINAL_WEISPN, 120, 0.5, PrefDouble(PrefId::SpinalLockWeight));
  SetUpSpinner(hwnd, IDC_SPINAL_DRAGSPN, 100, 0.01, PrefDouble(PrefId::SpinalLockWeight + 1));
  SetUpSpinner(hwnd, IDC_SPINAL_DONESPN, 100, 0.01, PrefDouble(PrefId::SpinalLockWeight + 2));
  for (const char* item : {"Off", "Align", "Solve"})
    SendDlgItemMessage(hwnd, IDC_SPINAL_ENABLE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, kSpinalMenu, 0, 1, hwnd);
  int mode = 0;
  state.GetInt("spinal_mode", &mode, 0);
  // A saved mode outside 0 to 2, say 7, opens as Off.
  s->ui.spinalMode = mode >= 0 && mode <= 2 ? mode : 0;
  // Only the saved corner is applied and the size stays as it is. A rectangle without width, such
  // as this zeroed one, does not move the window.
  RECT placed{};
  if (state.GetPlacement(&placed) && placed.left < placed.right)
    SetWindowPos(hwnd, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  state.End();
  ShowWindow(hwnd, SW_SHOW);
  st.tips = CreateDialogToolTips(s, kSpinalTips, hwnd, 1);
  AddViewWindow(s, hwnd);
  SpinalPanelRefresh(s, hwnd);
  UIEventNotes::Post(kSpinalTemplate, hwnd, 4);
}

void SaveState(QilI* s, HWND hwnd) {
  VuState state;
  if (!VuCache::SaveWindowState(&TheVuCache, &state, hwnd)) return;
  state.SetInt("spinal_mode", s->ui.spinalMode);
  state.End();
}

// Runs from WM_DESTROY, however the window goes away. The mode is turned off last because
// SaveState writes ui.spinalMode: a save made after that line would record Off in place of the
// mode to restore.
void Close(QilI* s, HWND hwnd) {
  SpinalState& st = SpinalOf(s);
  CloseFloatingWindow(s, hwnd, kSpinalTemplate, &st.panel);
  if (st.tips) DestroyWindow(st.tips);
  st.tips = nullptr;
  s->ui.spinalMode = kSpinalOff;
}

}  // namespace

const ToolTipRow* SpinalTips() { return kSpinalTips; }

void RegisterSpinalTips() { static ToolTipTable spinalTips("spinal", kSpinalTips); }

HWND SpinalPanel(QilI* scene) { return SpinalOf(scene).panel; }

int SpinalSelectorTint(QilI* scene) { return SpinalOf(scene).tint; }

void ToggleSpinalPanel(QilI* s) {
  if (HWND panel = SpinalOf(s).panel) {
    // WM_CLOSE is sent, not posted, so the panel is destroyed and Close has run before this
    // returns.
    SendMessage(panel, WM_CLOSE, 0, 0);
    return;
  }
  // The scene travels as the creation parameter and comes back as the lParam of WM_INITDIALOG.
  CreateDialogParam(AppInstance, kSpinalTemplate, s->mainWindow, SpinalPanelProc, reinterpret_cast<LPARAM>(s));
}

// Filling the controls raises no change notice: SpinnerSetValue only redraws, and neither
// CheckDlgButton nor CB_SETCURSEL makes Windows send a command. A refresh therefore cannot write
// back into the scene.
void SpinalPanelRefresh(QilI* s, HWND hwnd) {
  if (!hwnd) return;
  for (int i = 0; i < 3; ++i)
    if (Spinner* sp = SpinnerAt(hwnd, kSpinners[i])) SpinnerSetValue(sp, SceneDouble(s, kTimeFields[i]));
  CheckDlgButton(hwnd, IDC_SPINAL_UPDATE, SceneInt(s, ScnF::SpinalUpdateFlag) ? BST_CHECKED : BST_UNCHECKED);
  SendDlgItemMessage(hwnd, IDC_SPINAL_ENABLE, CB_SETCURSEL, static_cast<WPARAM>(s->ui.spinalMode), 0);
  ShowSpinalTint(s);
}

void ShowSpinalTint(QilI* s) {
  const HWND panel = SpinalOf(s).panel;
  const HWND field = panel ? GetDlgItem(panel, IDC_SPINAL_TINT) : nullptr;
  if (!field) return;
  const int tint = SpinalOf(s).tint;
  // A tint outranks the mode. With tint 0, Align and Solve give 213 and Off gives 88.
  const int colour = tint ? tint : s->ui.spinalMode != kSpinalOff ? kOnColour : kOffColour;
  SetSwatchColor(field, static_cast<COLORREF>(PrefColor(colour)));
}

INT_PTR SpinalPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Open(reinterpret_cast<QilI*>(lParam), hwnd);
    return 1;
  }
  QilI* s = reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!s) return 0;
  INT_PTR painted = 0;
  // Comes before the switch because a colour message has its own return value, not the plain 1 or
  // 0 of the cases below.
  if (HandlePrefColourMessage(hwnd, msg, wParam, &painted)) return painted;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 1);
      Command(s, hwnd, LOWORD(wParam), HIWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 2);
      return 1;
    // WMU_SPINNERRCLICK is not taken here, so on a right click the spinner restores its
    // defaultValue itself and reports it as a single-shot change.
    case WMU_SPINNERNOTIFY:
      SpinnerEdit(s, hwnd, wParam);
      return 1;
    case WMU_PANELREFRESH:
    case WMU_VIEWREFRESH:
      SpinalPanelRefresh(s, hwnd);
      return 1;
    case WMU_SAVEVIEWSTATE:
      SaveState(s, hwnd);
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 1;
    case WM_DESTROY:
      Close(s, hwnd);
      return 0;
    default:
      return 0;
  }
}
