/*
 * Runs a modeless dialog that merges solved trackers lying close together in 3-D.
 * OpenCoalesceClosest allocates a ClosestTool and passes it as the creation parameter; InitDialog
 * stores it in the window's user data, where later messages find it, and OnDestroy frees it. The
 * tool holds the settings, the last result and the drag state, so the button and the spinner
 * handler work on the same values. A map from scene to window tells the command whether to open or
 * close.
 */
#include "tracker/panels/coaclosedlg.h"

#include <cmath>
#include <map>

#include "core/base/globals.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "tracker/coaclose.h"
#include "tracker/panels/dlgctl.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

const ToolTipRow kCoacloseTips[] = {
    {IDC_COACL_COALESCE,
     "Coalesce the solved trackers that are closest in 3-D position, less than the Distance, changing the scene. "
     "This tool is used mainly for 360VR where positions are very well localized in 3-D."},
    {IDC_COACL_DISTSPN,
     "Largest distance between trackers that can be coalesced. Dragging the spinner will update the scene and "
     "statistics so you can assess the effect, but the changes will be cancelled when you release the spinner."},
    {IDC_COACL_COUNTSPN, "The most trackers that will be merged before stopping"},
    {IDC_COACL_IGNCOLOR,
     "When off, only trackers with the same color can be merged (to be controllable). When on, trackers can be "
     "merged regardless of color."},
    {IDC_COACL_RESULT, "After a Coalesce operation, this shows the number of trackers that were merged and deleted. "},
    {0, nullptr},
};
ToolTipTable gCoacloseTips("coaclose", kCoacloseTips);

// One dialog's state, owned by its window from creation until OnDestroy deletes it.
struct ClosestTool {
  explicit ClosestTool(QilI* scene) : tool(scene) {}
  CoalesceClosestTool tool;
  HWND tooltips = nullptr;
  // The distance when the drag began, put back if the drag is cancelled; it has meaning only while
  // dragging is true.
  double dragStart = 0;
  bool dragging = false;
};

// The map is allocated once and not deleted, so no destructor runs on it at program exit.
// OpenCoalesceClosest adds an entry and OnDestroy erases it.
std::map<QilI*, HWND>& OpenDialogs() {
  static auto& open = *new std::map<QilI*, HWND>();
  return open;
}

// Null for messages that arrive before WM_INITDIALOG, and again once OnDestroy has cleared the
// slot, so the message handlers test it first.
ClosestTool* ToolOf(HWND dialog) { return reinterpret_cast<ClosestTool*>(GetWindowLongPtr(dialog, GWLP_USERDATA)); }

void ShowResult(HWND dialog, const ClosestTool* t) { SetDlgItemText(dialog, IDC_COACL_RESULT, t->tool.result.Text()); }

BOOL InitDialog(HWND dialog, ClosestTool* t) {
  SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(t));
  CoalesceClosestTool& c = t->tool;
  AdjustDialogOnOpen(dialog, IDD_COACLOSE);
  SetUpDlgSpinner(dialog, IDC_COACL_DISTSPN, 0, 0, 10, 0.00001, c.maxdist);
  if (Spinner* s = SpinnerOf(GetDlgItem(dialog, IDC_COACL_DISTSPN))) s->decimals = 5;
  SetUpDlgSpinner(dialog, IDC_COACL_COUNTSPN, 1, 0, 1000, 1, c.maxmerge);
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, IDM_LAUNCH_COACLOSE, 0, 1, dialog);
  // The state holds doubles, so each setting passes through v, which starts as the current value
  // and serves as the fallback too.
  double v = c.maxdist;
  state.GetDouble("maxdist", &v, v);
  c.maxdist = v;
  v = c.maxmerge;
  state.GetDouble("maxmerge", &v, v);
  // Rounding rather than truncating keeps a value such as 99.9999 at 100 instead of 99.
  c.maxmerge = static_cast<int>(std::nearbyint(v));
  v = c.igncolor;
  state.GetDouble("igncolor", &v, v);
  c.igncolor = v != 0;
  // The spinners were set up before the saved values were read, so they are set again here.
  SetDlgSpinner(dialog, IDC_COACL_DISTSPN, c.maxdist);
  SetDlgSpinner(dialog, IDC_COACL_COUNTSPN, c.maxmerge);
  CheckDlgBox(dialog, IDC_COACL_IGNCOLOR, c.igncolor != 0);
  PlaceDialog(dialog, c.scene->mainWindow, state);
  state.End();
  t->tooltips = CreateDialogToolTips(c.scene, kCoacloseTips, dialog, 1);
  UIEventNotes::Post(IDD_COACLOSE, dialog, 4);
  return TRUE;
}

void Coalesce(HWND dialog, ClosestTool* t) {
  QilI* scene = t->tool.scene;
  SetDlgItemText(dialog, IDC_COACL_RESULT, "(pending)");
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  scene->Begin(QM_BEGIN_TAG);
  t->tool.CoalesceClosest(true);
  scene->Accept("Coalesce Closest");
  ShowResult(dialog, t);
  UpdateAllViews(scene, 0);
  SetCursor(old);
}

// A drag of the distance previews inside a hold that its release cancels;
// a plain change only sets the distance.
void OnDistance(HWND dialog, ClosestTool* t, WPARAM flags) {
  CoalesceClosestTool& c = t->tool;
  QilI* scene = c.scene;
  // The flags are tested separately because one notification can carry several. A begin together
  // with a change opens the hold first and then previews inside it.
  if (flags & SPN_DRAGBEGIN) {
    if (scene->holding) scene->Cancel();
    scene->Begin(QM_BEGIN_TAG);
    // Marks the untouched scene as the point each preview goes back to.
    scene->SetSubStart();
    t->dragStart = c.maxdist;
    t->dragging = true;
  }
  if (flags & SPN_DRAGCANCEL) {
    c.maxdist = t->dragStart;
    SetDlgSpinner(dialog, IDC_COACL_DISTSPN, c.maxdist);
  } else if (flags & SPN_CHANGED) {
    c.maxdist = DlgSpinnerValue(dialog, IDC_COACL_DISTSPN);
    if (t->dragging) {
      // Each preview starts from the unmerged scene. Dragging from 0.2 back to 0.05 therefore
      // drops the merges made at 0.2 instead of adding to them.
      scene->RevertToSubStart();
      c.CoalesceClosest(false);
      ShowResult(dialog, t);
      UpdateAllViews(scene, 0);
    }
  }
  // Ending the drag discards the merges but keeps the new distance, ready for the Coalesce button;
  // only a cancelled drag restores the old number.
  if ((flags & (SPN_DRAGEND | SPN_DRAGCANCEL)) && t->dragging) {
    t->dragging = false;
    if (scene->holding) scene->Cancel();
    UpdateAllViews(scene, 0);
  }
}

// The names must match those InitDialog reads, or a setting will not come back.
void SaveState(HWND dialog, const ClosestTool* t) {
  VuState state;
  if (!VuCache::SaveWindowState(&TheVuCache, &state, dialog)) return;
  state.SetDouble("maxdist", t->tool.maxdist);
  state.SetDouble("maxmerge", t->tool.maxmerge);
  state.SetDouble("igncolor", t->tool.igncolor);
  state.End();
}

void OnDestroy(HWND dialog, ClosestTool* t) {
  // The window can be destroyed in the middle of a drag, and the preview's hold must not outlive
  // it.
  if (t->dragging && t->tool.scene->holding) t->tool.scene->Cancel();
  VuCache::CloseWindowState(&TheVuCache, dialog);
  UIEventNotes::Post(IDD_COACLOSE, dialog, 5);
  OpenDialogs().erase(t->tool.scene);
  if (t->tooltips) DestroyWindow(t->tooltips);
  // Cleared before the delete, so that a message still to come, such as WM_NCDESTROY, finds null
  // and not a freed tool.
  SetWindowLongPtr(dialog, GWLP_USERDATA, 0);
  delete t;
}

}  // namespace

HWND CoalesceClosestWindow(QilI* scene) {
  auto it = OpenDialogs().find(scene);
  return it == OpenDialogs().end() ? nullptr : it->second;
}

void OpenCoalesceClosest(QilI* scene) {
  if (HWND open = CoalesceClosestWindow(scene)) {
    // SendMessage returns after the close has been handled, so the window is destroyed and its map
    // entry gone by then.
    SendMessage(open, WM_CLOSE, 0, 0);
    return;
  }
  auto* t = new ClosestTool(scene);
  HWND dialog = CreateDialogParam(AppInstance, IDD_COACLOSE, scene->mainWindow, CoalesceClosestDialogProc,
                                  reinterpret_cast<LPARAM>(t));
  if (!dialog) {
    delete t;
    return;
  }
  OpenDialogs()[scene] = dialog;
  ShowWindow(dialog, SW_SHOW);
}

INT_PTR CoalesceClosestDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR painted = 0;
  // Preference colours come first, since a message handled there must return its own result to
  // Windows.
  if (HandlePrefColourMessage(dialog, msg, wParam, &painted)) return painted;
  ClosestTool* t = ToolOf(dialog);
  switch (msg) {
    case WM_INITDIALOG: return InitDialog(dialog, reinterpret_cast<ClosestTool*>(lParam));
    case WM_COMMAND:
      if (!t) return 0;
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 1);
      if (LOWORD(wParam) == IDC_COACL_COALESCE) Coalesce(dialog, t);
      if (LOWORD(wParam) == IDC_COACL_IGNCOLOR) t->tool.igncolor = DlgBoxChecked(dialog, IDC_COACL_IGNCOLOR);
      if (LOWORD(wParam) == IDCANCEL) {  // Escape closes it, as the close box does
        // Destroying the window frees t through OnDestroy, so this case returns at once and
        // touches neither afterwards.
        DestroyWindow(dialog);
        return TRUE;
      }
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 2);
      return 0;
    case WMU_SPINNERNOTIFY:
      if (!t) return 1;
      if (LOWORD(wParam) == IDC_COACL_DISTSPN) OnDistance(dialog, t, wParam);
      // A new count is just stored; unlike the distance, it starts no preview.
      if (LOWORD(wParam) == IDC_COACL_COUNTSPN && (wParam & SPN_CHANGED))
        t->tool.maxmerge = static_cast<int>(std::nearbyint(DlgSpinnerValue(dialog, IDC_COACL_COUNTSPN)));
      return 1;
    case WM_CLOSE: DestroyWindow(dialog); return TRUE;
    case WMU_SAVEVIEWSTATE:
      if (t) SaveState(dialog, t);
      return 0;
    case WM_DESTROY:
      if (t) OnDestroy(dialog, t);
      return 0;
    default: return 0;
  }
}
