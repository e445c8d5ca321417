/*
 * Edits a harvester's settings in a modal dialog and shows how many candidates they leave. Opening
 * loads saved values over the incoming settings, fills the controls and starts a short timer,
 * whose tick posts the re-fetch command. After that, control changes go straight into the
 * harvester's settings, and those that affect which candidates qualify are followed by a recount.
 * One table of names and member pointers serves both loading and saving. The harvester belongs to
 * the caller and is reached through the window's user data.
 */
#include "tracker/panels/fruitdlg.h"

#include "panels/swatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/base/globals.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/panels/dlgctl.h"
#include "tracker/fruitful.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/vucache.h"
#include "ui/viewrefresh.h"

namespace {

constexpr UINT kFetchTimer = 0;

// The zero row ends the list.
const ToolTipRow kAddManyTips[] = {
    {IDC_FRUIT_STARTSPN, "Starting frame# of the region of interest"},
    {IDC_FRUIT_ENDSPN, "Ending frame# of the region of interest"},
    {IDC_FRUIT_OVERLAPSPN, "Number of frames in the region that trackers should include"},
    {IDC_FRUIT_MINLENSPN, "Minimum number of frames required for added trackers"},
    {IDC_FRUIT_MINAMPLSPN, "Minimum amplitude of added trackers"},
    {IDC_FRUIT_MAXAVERRSPN, "Maximum allowable average rms error in hpix"},
    {IDC_FRUIT_MAXPKERRSPN, "Maximum allowable peak rms error in hpix"},
    {IDC_FRUIT_WMULTSPN,
     "Maximum allowable distance to a tracker, multiples of world size. Click the Re-fetch possibles button after "
     "changing this."},
    {IDC_FRUIT_LASSO, "Trackers must fall within the last lasso-select done in camera view"},
    {IDC_FRUIT_AVAIL, "Number of trackers satisfying requirements"},
    {IDC_FRUIT_NPNTSPN, "Maximum number of trackers to be added"},
    {IDC_FRUIT_SELECT, "New trackers should be selected after creation"},
    {IDC_FRUIT_REGULAR, "Create normal trackers, instead of zero-weighted trackers"},
    {IDC_FRUIT_SETCOLOR, "Set the display color of the new trackers to the swatch"},
    {IDC_FRUIT_COLOR, "Color of new trackers, if \"set\" checkbox is on"},
    {IDC_FRUIT_DEFAULTS, "Restore settings to defaults"},
    {IDC_FRUIT_REFETCH, "Re-check possible trackers after change in \"lostness\""},
    {0, nullptr},
};
ToolTipTable gAddManyTips("addmany", kAddManyTips);

Harvester* HarvesterOf(HWND dialog) { return reinterpret_cast<Harvester*>(GetWindowLongPtr(dialog, GWLP_USERDATA)); }

// The 15 values of the window state, as doubles.
struct NamedValue {
  // Key under which the value is saved; renaming it makes values stored under the old name
  // unreachable.
  const char* name;
  // Exactly one of the two member pointers is set in each row; a null `real` is what marks the
  // value as an integer.
  int HarvestSettings::*integer;
  double HarvestSettings::*real;
};
// Used by both ReadState and SaveState, so a setting added here is loaded and saved without
// further code.
const NamedValue kValues[] = {
    {"interestStart", &HarvestSettings::interestStart, nullptr},
    {"interestStop", &HarvestSettings::interestStop, nullptr},
    {"wmult", nullptr, &HarvestSettings::wmult},
    {"minlen", &HarvestSettings::minlen, nullptr},
    {"maxavgerr", nullptr, &HarvestSettings::maxavgerr},
    {"maxpeakerr", nullptr, &HarvestSettings::maxpeakerr},
    {"minampl", &HarvestSettings::minampl, nullptr},
    {"minoverlap", &HarvestSettings::minoverlap, nullptr},
    {"bliptype_id", &HarvestSettings::bliptype_id, nullptr},
    {"use_lasso", &HarvestSettings::use_lasso, nullptr},
    {"npnt", &HarvestSettings::npnt, nullptr},
    {"set_color", &HarvestSettings::set_color, nullptr},
    {"color", &HarvestSettings::color, nullptr},
    {"select_new", &HarvestSettings::select_new, nullptr},
    {"make_regular", &HarvestSettings::make_regular, nullptr},
};

// Kind 1 marks a whole-number spinner and 0 a fractional one.
void SetUpSpinner(HWND dialog, int id, bool integer, double minimum, double maximum, double step) {
  SetUpDlgSpinner(dialog, id, integer ? 1 : 0, minimum, maximum, step, 0);
}

void SetUpSpinners(HWND dialog, Harvester* h) {
  // Counts both end frames: 10 to 59 gives 50. An empty range gives 0 rather than a negative upper
  // limit.
  const double frames = std::max(0, h->last - h->first + 1);
  SetUpSpinner(dialog, IDC_FRUIT_STARTSPN, true, h->first, h->last, 1);
  SetUpSpinner(dialog, IDC_FRUIT_ENDSPN, true, h->first, h->last, 1);
  SetUpSpinner(dialog, IDC_FRUIT_OVERLAPSPN, true, 0, frames, 1);
  SetUpSpinner(dialog, IDC_FRUIT_MINLENSPN, true, 0, frames, 1);
  SetUpSpinner(dialog, IDC_FRUIT_NPNTSPN, true, 0, 100000, 1);
  // Shown as a fraction from 0 to 1, although the setting is an integer scaled by 65535.
  SetUpSpinner(dialog, IDC_FRUIT_MINAMPLSPN, false, 0, 1, 0.002);
  SetUpSpinner(dialog, IDC_FRUIT_MAXAVERRSPN, false, 0, 100, 0.05);
  SetUpSpinner(dialog, IDC_FRUIT_MAXPKERRSPN, false, 0, 100, 0.05);
  // The lower limit above zero keeps the distance multiple from reaching 0.
  SetUpSpinner(dialog, IDC_FRUIT_WMULTSPN, false, 0.01, 100, 0.05);
}

void Show(HWND dialog, int id, double value) { SetDlgSpinner(dialog, id, value); }
double SpinnerValue(HWND dialog, int id) { return DlgSpinnerValue(dialog, id); }

// Runs the selection again over what has been harvested already, without harvesting anew, so it
// suits every small change of a setting.
void Recount(HWND dialog, Harvester* h) {
  char text[64];
  std::snprintf(text, sizeof text, "Available: %d", h->Select());
  SetDlgItemText(dialog, IDC_FRUIT_AVAIL, text);
}

// Measures the solved cloud again and harvests from scratch, under the wait cursor. The old
// results are dropped first, so the count at the end rests on this harvest alone.
void Refetch(HWND dialog, Harvester* h) {
  SetDlgItemText(dialog, IDC_FRUIT_AVAIL, "Available: pending");
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  h->MeasureSolvedCloud();
  h->results.clear();
  h->Harvest();
  Recount(dialog, h);
  SetCursor(old);
}

// Gives 1 only for a plain check; an indeterminate box counts as 0.
int Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0; }

// Overwrites only the settings found in the state; a missing one keeps the value the harvester
// came with. Whole numbers are rounded rather than cut off, so a stored 23.9999 becomes 24.
void ReadState(const VuState& state, HarvestSettings* s) {
  for (const NamedValue& v : kValues) {
    double value = 0;
    if (!state.GetDouble(v.name, &value, 0)) continue;
    if (v.real)
      s->*v.real = value;
    else
      s->*v.integer = static_cast<int>(std::nearbyint(value));
  }
}

// The order matters: spinner limits are set before values are shown, saved values are read before
// they are shown, and the state stays open until PlaceDialog has looked for a placement in it.
BOOL InitDialog(HWND dialog, Harvester* h) {
  SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(h));
  AdjustDialogOnOpen(dialog, IDD_FRUITFUL);
  SetUpSpinners(dialog, h);
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, IDM_TRACK_MANYMORE, 0, 1, dialog);
  ReadState(state, &h->settings);
  ShowHarvestSettings(h, dialog);
  PlaceDialog(dialog, GetParent(dialog), state);
  h->tooltips = CreateDialogToolTips(h->scene, kAddManyTips, dialog, 1);
  // WM_INITDIALOG arrives before the dialog is visible, so harvesting here would delay its
  // appearance; the flag and timer put it off instead.
  h->fetchPending = 1;
  SetTimer(dialog, kFetchTimer, 250, nullptr);
  state.End();
  UIEventNotes::Post(IDD_FRUITFUL, dialog, 4);
  return TRUE;
}

// Edits go directly into the harvester's settings, so Cancel does not take them back; only the
// dialog's result tells the two endings apart.
void Command(HWND dialog, Harvester* h, int id) {
  HarvestSettings& s = h->settings;
  switch (id) {
    case IDOK:
    case IDCANCEL: EndDialog(dialog, id); break;
    case IDC_FRUIT_DEFAULTS:
      s = DefaultHarvestSettings(h->scene);
      ShowHarvestSettings(h, dialog);
      break;
    case IDC_FRUIT_LASSO:
      s.use_lasso = Checked(dialog, id);
      // The lasso changes which trackers qualify, so the count is renewed; the three boxes below
      // only affect how new trackers are made.
      Recount(dialog, h);
      break;
    case IDC_FRUIT_SELECT: s.select_new = Checked(dialog, id); break;
    case IDC_FRUIT_REGULAR: s.make_regular = Checked(dialog, id); break;
    case IDC_FRUIT_SETCOLOR: s.set_color = Checked(dialog, id); break;
    case IDC_FRUIT_COLOR:
      s.color = static_cast<int>(GetSwatchColor(GetDlgItem(dialog, id)));
      // Picking a colour implies using it. CheckDlgButton sends no click, so the setting and the
      // box are each changed here.
      s.set_color = 1;
      CheckDlgButton(dialog, IDC_FRUIT_SETCOLOR, BST_CHECKED);
      break;
    case IDC_FRUIT_EITHERK:
    case IDC_FRUIT_SPOTS:
    case IDC_FRUIT_CORNERS:
      // The setting holds the radio button's own control id, such as 2107. Since it is also saved,
      // renumbering these controls would make stored choices match nothing.
      s.bliptype_id = id;
      Recount(dialog, h);
      break;
    case IDC_FRUIT_REFETCH: Refetch(dialog, h); break;
    default: break;
  }
}

// Reacts to value changes alone, ignoring the start and end of a drag, so the count follows while
// the user drags.
void OnSpinner(HWND dialog, Harvester* h, WPARAM wParam) {
  if (!(wParam & SPN_CHANGED)) return;
  HarvestSettings& s = h->settings;
  const int id = LOWORD(wParam);
  const double v = SpinnerValue(dialog, id);
  const int rounded = static_cast<int>(std::nearbyint(v));
  switch (id) {
    case IDC_FRUIT_STARTSPN: s.interestStart = rounded; break;
    case IDC_FRUIT_ENDSPN: s.interestStop = rounded; break;
    case IDC_FRUIT_OVERLAPSPN: s.minoverlap = rounded; break;
    case IDC_FRUIT_MINLENSPN: s.minlen = rounded; break;
    case IDC_FRUIT_NPNTSPN: s.npnt = rounded; break;
    case IDC_FRUIT_WMULTSPN: s.wmult = v; break;
    case IDC_FRUIT_MAXAVERRSPN: s.maxavgerr = v; break;
    case IDC_FRUIT_MAXPKERRSPN: s.maxpeakerr = v; break;
    // Scales the fraction to the stored integer: 0.002 * 65535 = 131.07 becomes 131, which is
    // shown again as about 0.001999.
    case IDC_FRUIT_MINAMPLSPN: s.minampl = static_cast<int>(std::nearbyint(v * 65535)); break;
    default: return;
  }
  Recount(dialog, h);
  if (id == IDC_FRUIT_STARTSPN || id == IDC_FRUIT_ENDSPN) {
    // The user sees the frame just chosen.
    SetCurrentFrame(h->scene, rounded);
    UpdateAllViews(h->scene, 0);
  }
}

// Writes every value as a double, which holds these integers exactly, and gives up when no window
// state can be had.
void SaveState(HWND dialog, Harvester* h) {
  VuState state;
  if (!VuCache::SaveWindowState(&TheVuCache, &state, dialog)) return;
  for (const NamedValue& v : kValues)
    state.SetDouble(v.name, v.real ? h->settings.*v.real : static_cast<double>(h->settings.*v.integer));
  state.End();
}

}  // namespace

// Copies settings to controls only. Setting a check this way raises no WM_COMMAND, so these boxes
// do not call back into Command.
void ShowHarvestSettings(Harvester* h, HWND dialog) {
  const HarvestSettings& s = h->settings;
  Show(dialog, IDC_FRUIT_STARTSPN, s.interestStart);
  Show(dialog, IDC_FRUIT_ENDSPN, s.interestStop);
  Show(dialog, IDC_FRUIT_OVERLAPSPN, s.minoverlap);
  Show(dialog, IDC_FRUIT_MINLENSPN, s.minlen);
  Show(dialog, IDC_FRUIT_NPNTSPN, s.npnt);
  Show(dialog, IDC_FRUIT_MINAMPLSPN, s.minampl / 65535.0);
  Show(dialog, IDC_FRUIT_MAXAVERRSPN, s.maxavgerr);
  Show(dialog, IDC_FRUIT_MAXPKERRSPN, s.maxpeakerr);
  Show(dialog, IDC_FRUIT_WMULTSPN, s.wmult);
  // Compares control ids with the stored one, so at most one button is checked, and none if the
  // value matches no button.
  for (int id : {IDC_FRUIT_EITHERK, IDC_FRUIT_SPOTS, IDC_FRUIT_CORNERS})
    CheckDlgButton(dialog, id, id == s.bliptype_id ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_FRUIT_LASSO, s.use_lasso ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_FRUIT_SELECT, s.select_new ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_FRUIT_REGULAR, s.make_regular ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_FRUIT_SETCOLOR, s.set_color ? BST_CHECKED : BST_UNCHECKED);
  SetSwatchColor(GetDlgItem(dialog, IDC_FRUIT_COLOR), static_cast<COLORREF>(s.color));
  SetSwatchChooserOwner(GetDlgItem(dialog, IDC_FRUIT_COLOR), dialog);
}

INT_PTR AddManyDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR painted = 0;
  if (HandlePrefColourMessage(dialog, msg, wParam, &painted)) return painted;
  // Null until InitDialog stores the pointer, hence the tests of h in the cases below.
  Harvester* h = HarvesterOf(dialog);
  switch (msg) {
    case WM_INITDIALOG: return InitDialog(dialog, reinterpret_cast<Harvester*>(lParam));
    case WM_TIMER:
      // Windows timers repeat, so the first tick ends this one; clearing fetchPending also keeps a
      // second queued tick from harvesting again.
      KillTimer(dialog, kFetchTimer);
      if (h && h->fetchPending) {
        h->fetchPending = 0;
        // Posting the button's command sends the first harvest along the same path as a click on
        // it.
        PostMessage(dialog, WM_COMMAND, IDC_FRUIT_REFETCH, 0);
      }
      return 0;
    case WM_COMMAND:
      if (!h) return 0;
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 1);
      Command(dialog, h, LOWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 2);
      return 0;
    case WMU_SPINNERNOTIFY:
      if (h) OnSpinner(dialog, h, wParam);
      return 1;
    case WMU_SAVEVIEWSTATE:
      if (h) SaveState(dialog, h);
      return 0;
    case WM_DESTROY:
      VuCache::CloseWindowState(&TheVuCache, dialog);
      UIEventNotes::Post(IDD_FRUITFUL, dialog, 5);
      if (h && h->tooltips) DestroyWindow(h->tooltips);
      // The harvester outlives the window, so it must not keep the destroyed handle.
      if (h) h->tooltips = nullptr;
      return 0;
    default: return 0;
  }
}

// Blocks until the dialog ends. DialogBoxParam gives 0 or -1 when the dialog cannot run and Cancel
// gives 2, so callers must test for 1, not for nonzero.
int RunAddManyTrackersDialog(HWND parent, Harvester* harvester) {
  return static_cast<int>(
      DialogBoxParam(AppInstance, IDD_FRUITFUL, parent, AddManyDlgProc, reinterpret_cast<LPARAM>(harvester)));
}
