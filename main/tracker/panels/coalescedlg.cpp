/*
 * Merges trackers that stay near each other, under criteria chosen in a modal dialog.
 * CoalesceNearbyTrackers checks the object, builds the working state on its own stack and runs the
 * dialog on it. The dialog edits the settings, and Examine analyses and selects the candidates as
 * an undo step of its own. The merge itself happens after the dialog has closed, reusing that
 * analysis if no setting has changed since. Two flags link the phases: examined says the analysis
 * is current, selectionPending that Examine's selection can still be undone.
 */
#include "tracker/panels/coalescedlg.h"

#include <cstdio>

#include "core/base/globals.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/coalesce.h"
#include "tracker/panels/dlgctl.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

const ToolTipRow kCoalesceTips[] = {
    {IDC_COA_COALESCE, "Coalesce the trackers, changing the scene"},
    {2, "Cancel without coalescing"},
    {IDC_COA_DEFAULTS, "Return parameter settings to factory defaults"},
    {IDC_COA_DISTSPN, "Largest distance between trackers that can be coalesced"},
    {IDC_COA_SHARPSPN, "Increase/decrease chance of coalescing at maximum distance"},
    {IDC_COA_CONSISTSPN, "How consistently must trackers be close together?"},
    {IDC_COA_ONLYSEL, "Only selected trackers are eligible for coalescing"},
    {IDC_COA_SUPERVISED, "When off, supervised non-ZWT trackers can not be coalesced"},
    {IDC_COA_NONOVERLAP, "When checked, trackers must have non-overlapping frame ranges"},
    {IDC_COA_RESULT,
     "After Examine, shows number of trackers that will be eliminated when the coalesce occurs"},
    {IDC_COA_EXAMINE, "Examine trackers to count how many can be coalesced, but do not do it."},
    {0, nullptr},
};
ToolTipTable gCoalesceTips("coalesce", kCoalesceTips);

constexpr char kCaption[] = "Quillmere: Coalesce nearby trackers";

// The settings for the rest of the program run: saved after "Coalesce" and
// by the close box.
CoalesceSettings TheRunCopy;

// Lives on the stack of CoalesceNearbyTrackers and outlasts the modal window, which borrows it
// through user data and must not free it.
struct NearbyRun {
  CoalesceState* state;
  // True from Examine until its selection step is undone. It is separate from examined, because
  // changing a setting makes the analysis stale but leaves the selection in the scene.
  bool selectionPending = false;
  HWND tooltips = nullptr;
};

NearbyRun* RunOf(HWND dialog) { return reinterpret_cast<NearbyRun*>(GetWindowLongPtr(dialog, GWLP_USERDATA)); }

// The six settings in the view state, by name.
struct NamedSetting {
  const char* name;
  // Exactly one of the two member pointers is set in each row, and the loops test this one to
  // choose between them.
  double CoalesceSettings::*real;
  int CoalesceSettings::*flag;
};
// Loading and saving both walk this table, so a new setting needs just a row here. The names are
// the stored keys; after a rename, values saved under the old name are no longer read.
const NamedSetting kSettings[] = {
    {"coadist", &CoalesceSettings::coadist, nullptr},
    {"sharp", &CoalesceSettings::sharp, nullptr},
    {"thres", &CoalesceSettings::thres, nullptr},
    {"incl_superv", nullptr, &CoalesceSettings::incl_superv},
    {"incl_onlysel", nullptr, &CoalesceSettings::incl_onlysel},
    {"nonoverlap_only", nullptr, &CoalesceSettings::nonoverlap_only},
};

// Copies settings to controls, one way. It is needed whenever the settings change by other means
// than the controls, as on opening and on Defaults.
void LoadControls(HWND dialog, const CoalesceSettings& s) {
  SetDlgSpinner(dialog, IDC_COA_DISTSPN, s.coadist);
  SetDlgSpinner(dialog, IDC_COA_SHARPSPN, s.sharp);
  SetDlgSpinner(dialog, IDC_COA_CONSISTSPN, s.thres);
  CheckDlgBox(dialog, IDC_COA_NONOVERLAP, s.nonoverlap_only != 0);
  CheckDlgBox(dialog, IDC_COA_SUPERVISED, s.incl_superv != 0);
  CheckDlgBox(dialog, IDC_COA_ONLYSEL, s.incl_onlysel != 0);
}

void UndoPendingSelection(NearbyRun* run) {
  if (!run->selectionPending) return;
  QilI* scene = run->state->scene;
  // Takes back the newest step, so it relies on Examine's selection being the last one committed.
  scene->Undo(1);
  SyncActiveObject(scene);
  run->selectionPending = false;
}

BOOL InitDialog(HWND dialog, NearbyRun* run) {
  SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(run));
  AdjustDialogOnOpen(dialog, IDD_COALESCE);
  CoalesceSettings& s = run->state->settings;
  SetUpDlgSpinner(dialog, IDC_COA_DISTSPN, 0, 0, 100, 0.05, s.coadist);
  SetUpDlgSpinner(dialog, IDC_COA_SHARPSPN, 0, 0, 1, 0.01, s.sharp);
  SetUpDlgSpinner(dialog, IDC_COA_CONSISTSPN, 0, 0.01, 1, 0.01, s.thres);
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, IDM_TRACK_COALESCE, 0, 1, dialog);
  for (const NamedSetting& n : kSettings) {
    // Flags travel as doubles and come back as 0 or 1. The value carried over from the run copy is
    // the fallback, so a stored one takes precedence.
    double v = n.real ? s.*n.real : s.*n.flag;
    state.GetDouble(n.name, &v, v);
    if (n.real)
      s.*n.real = v;
    else
      s.*n.flag = v != 0;
  }
  LoadControls(dialog, s);
  PlaceDialog(dialog, run->state->scene->mainWindow, state);
  state.End();
  run->tooltips = CreateDialogToolTips(run->state->scene, kCoalesceTips, dialog, 1);
  UIEventNotes::Post(IDD_COALESCE, dialog, 4);
  return TRUE;
}

void Examine(HWND dialog, NearbyRun* run) {
  CoalesceState* c = run->state;
  QilI* scene = c->scene;
  // Must come before the analysis: with "only selected" on, the user's own selection has to be
  // examined, not the pairs picked last time. It also keeps repeated examinations from piling up
  // selection steps.
  UndoPendingSelection(run);
  SetDlgItemText(dialog, IDC_COA_RESULT, "(pending)");
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  c->Analyse();
  c->examined = true;
  char text[64];
  std::snprintf(text, sizeof text, "%d trackers", c->CountEliminated());
  SetDlgItemText(dialog, IDC_COA_RESULT, text);
  // The selection is committed as its own step, so that Cancel can undo it without touching
  // anything else.
  scene->Begin(QM_BEGIN_TAG);
  c->SelectPairs();
  run->selectionPending = true;
  scene->Accept("Select trackers to coalesce");
  UpdateAllViews(scene, 0);
  SetCursor(old);
}

void Command(HWND dialog, NearbyRun* run, int id) {
  CoalesceSettings& s = run->state->settings;
  switch (id) {
    // The id given to EndDialog becomes DialogBoxParam's result, which is how the caller learns
    // that it should merge.
    case IDC_COA_COALESCE: EndDialog(dialog, IDC_COA_COALESCE); return;
    case IDCANCEL:
      if (run->selectionPending) {
        UndoPendingSelection(run);
        UpdateAllViews(run->state->scene, 0);
      }
      EndDialog(dialog, IDCANCEL);
      return;
    case IDC_COA_EXAMINE: Examine(dialog, run); return;
    case IDC_COA_DEFAULTS:
      // Resets this run's settings alone; the copy kept for the program run changes later, if the
      // user coalesces or uses the close box.
      s = CoalesceSettings{};
      LoadControls(dialog, s);
      break;
    case IDC_COA_NONOVERLAP: s.nonoverlap_only = DlgBoxChecked(dialog, id); break;
    case IDC_COA_SUPERVISED: s.incl_superv = DlgBoxChecked(dialog, id); break;
    case IDC_COA_ONLYSEL: s.incl_onlysel = DlgBoxChecked(dialog, id); break;
    default: return;
  }
  // Reached only by the cases that changed a setting, the others having returned. The old analysis
  // no longer fits, so Coalesce will run a new one.
  run->state->examined = false;
}

void OnSpinner(HWND dialog, NearbyRun* run, WPARAM wParam) {
  if (!(wParam & SPN_CHANGED)) return;
  CoalesceSettings& s = run->state->settings;
  const int id = LOWORD(wParam);
  const double v = DlgSpinnerValue(dialog, id);
  switch (id) {
    case IDC_COA_DISTSPN: s.coadist = v; break;
    case IDC_COA_SHARPSPN: s.sharp = v; break;
    case IDC_COA_CONSISTSPN: s.thres = v; break;
    default: return;
  }
  // As with the check boxes, a changed criterion makes the analysis stale.
  run->state->examined = false;
}

void SaveState(HWND dialog, NearbyRun* run) {
  VuState state;
  if (!VuCache::SaveWindowState(&TheVuCache, &state, dialog)) return;
  const CoalesceSettings& s = run->state->settings;
  for (const NamedSetting& n : kSettings) state.SetDouble(n.name, n.real ? s.*n.real : s.*n.flag);
  state.End();
}

}  // namespace

INT_PTR CoalesceDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR painted = 0;
  if (HandlePrefColourMessage(dialog, msg, wParam, &painted)) return painted;
  NearbyRun* run = RunOf(dialog);
  switch (msg) {
    case WM_INITDIALOG: return InitDialog(dialog, reinterpret_cast<NearbyRun*>(lParam));
    case WM_COMMAND:
      if (!run) return 0;
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 1);
      Command(dialog, run, LOWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 2);
      return 0;
    case WMU_SPINNERNOTIFY:
      if (run) OnSpinner(dialog, run, wParam);
      return 1;
    case WM_CLOSE:
      // The close box keeps the settings but leaves an examined selection.
      if (run) TheRunCopy = run->state->settings;
      // Ends with the cancel result, so the caller returns without merging.
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case WMU_SAVEVIEWSTATE:
      if (run) SaveState(dialog, run);
      return 0;
    case WM_DESTROY:
      VuCache::CloseWindowState(&TheVuCache, dialog);
      UIEventNotes::Post(IDD_COALESCE, dialog, 5);
      if (run && run->tooltips) DestroyWindow(run->tooltips);
      // The run outlives the window, so the handle is cleared once its tooltip window is
      // destroyed.
      if (run) run->tooltips = nullptr;
      SetWindowLongPtr(dialog, GWLP_USERDATA, 0);
      return 0;
    default: return 0;
  }
}

void CoalesceNearbyTrackers(QilI* scene, int object, HWND mainWindow) {
  const int camera = scene->GetObjCamera(ObjRef{object}).row;
  // A shot field that does not hold an integer falls back to shot 0.
  const int shot = scene->GetSafeType(A_OBJ, camera, ObjF::Shot) == DT_INT ? scene->GetInt(A_OBJ, camera, ObjF::Shot) : 0;
  // Only the lowest bit of the mode counts: 1 or 3 is refused, while 2 passes.
  if (scene->GetSafeType(A_SHOT, shot, ShotF::VrMode) == DT_INT && (scene->GetInt(A_SHOT, shot, ShotF::VrMode) & 1)) {
    MessageBox(mainWindow,
               "360VR shots are not supported for Coalesce nearby trackers. Use 'Coalesce closest in 3-D' instead. ",
               kCaption, MB_OK | MB_ICONERROR);
    return;
  }
  // A count of zero or less means there is no solved path to compare positions along.
  if (scene->GetSafeCount(A_OBJ, object, ObjF::SolvedPath) <= 0) {
    MessageBox(mainWindow, "Current camera/object must already be solved, stopping.", kCaption, MB_OK | MB_ICONERROR);
    return;
  }
  CoalesceState state(scene, object);
  // Starts from the settings last kept in this program run; values in the view state may then
  // replace them as the dialog opens.
  state.settings = TheRunCopy;
  NearbyRun run{&state};
  const INT_PTR result =
      DialogBoxParam(AppInstance, IDD_COALESCE, mainWindow, CoalesceDialogProc, reinterpret_cast<LPARAM>(&run));
  if (result != IDC_COA_COALESCE) return;
  // Pressing Coalesce straight after Examine skips this, and the selection stays as a separate
  // undo step before the merge. If the distance was changed from 1 to 2 after Examine, that
  // selection is undone first and the analysis repeated with 2.
  if (!state.examined) {
    UndoPendingSelection(&run);
    state.Analyse();
  }
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  // Merging and selecting share one hold, so a single undo reverses both.
  scene->Begin(QM_BEGIN_TAG);
  state.ApplyMerges();
  state.SelectPairs();
  scene->Accept("Coalesce trackers");
  UpdateAllViews(scene, 0);
  SetCursor(old);
  // Reached only after a merge; cancelling returned earlier and left the kept copy as it was.
  TheRunCopy = state.settings;
}
