/*
 * Drives the tracker cleanup dialog, which previews its effect on the scene inside an open change,
 * the hold. Controls edit the parameters in CleanupState, and Refresh cancels the hold, opens a
 * new one, analyses and draws the previews again. Fix and Close first drop the preview, then do
 * their work in a change that they accept. The dialog exists in a modal and an unlocked, modeless
 * form; to switch, one window is destroyed and the menu command posted again, while the global
 * Tool keeps the state alive between the two.
 */
#include "tracker/panels/cleanupdlg.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/str.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/kernel.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/cleanup.h"
#include "tracker/panels/dlgctl.h"
#include "ui/panels/butt.h"
#include "ui/shortcut.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

const ToolTipRow kCleanupTips[] = {
    {IDC_CLEAN_ALL, "Look at all trackers (except ZWTs)"},
    {IDC_CLEAN_AUTO, "Look at all automatic (non-supervised) trackers (except ZWTs)"},
    {IDC_CLEAN_SELECTED, "Look only at selected trackers"},
    {IDC_CLEAN_DEFAULTS,
     "Reset all parameters to their factory-default values. This button does NOT change your preferences."},
    {IDC_CLEAN_GETPREFS, "Set all parameters to your previously-set preferences."},
    {IDC_CLEAN_SETPREFS, "Save all parameters as your preferences."},
    {IDC_CLEAN_BADFRAMES, "Fix bad frames on trackers---invalidate the tracker on that frame"},
    {IDC_CLEAN_SHOWBAD, "Show the bad frames in the graph editor by clearing them"},
    {IDC_CLEAN_BADSPN, "Threshold for bad frames in hpix, or desired percentage"},
    {IDC_CLEAN_DISABLE, "Fix bad frames by disabling the tracker on them"},
    {IDC_CLEAN_CLEAR, "Fix bad frames by clearing the tracked location, leaving them enabled"},
    {IDC_CLEAN_SELBAD, "Select and flash trackers with bad frames"},
    {IDC_CLEAN_PERCENT, "Auto-adjust the hpix threshold to achieve this percentage of bad frames"},
    {IDC_CLEAN_HPIX, "The bad-frame threshold is the maximum allowed error, in horizontal pixels(hpix)"},
    {IDC_CLEAN_FARISH, "Fix trackers that are far with little perspective shift"},
    {IDC_CLEAN_SELFAR, "Show too-far trackers by selecting and flashing them"},
    {IDC_CLEAN_FARSPN, "Required perspective shift (hpix)"},
    {IDC_CLEAN_FARDELETE, "Fix too-far trackers by deleting them"},
    {IDC_CLEAN_MAKEFAR, "Fix too-far trackers by making them 'far'"},
    {IDC_CLEAN_SHORT, "Fix trackers that are too short-lived by deleting"},
    {IDC_CLEAN_SELSHORT, "Show short-lived trackers by selecting and flashing them"},
    {IDC_CLEAN_SHORTSPN, "Minimum number of required valid frames"},
    {IDC_CLEAN_HIGH, "Fix trackers that have too much error by deleting"},
    {IDC_CLEAN_SELHIGH, "Show high-error trackers by selecting and flashing them"},
    {IDC_CLEAN_HIGHSPN, "High-error Trackers: allowable percentage bad frames"},
    {IDC_CLEAN_NETSPN, "High-error Trackers: threshold on their total error (hpix)"},
    {IDC_CLEAN_UNSOLVED, "Fix trackers that are unsolved or behind the camera by deleting them"},
    {IDC_CLEAN_SELUNSOLVED, "Show unsolved trackers by selecting and flashing them"},
    {IDC_CLEAN_BLIPS, "Reduces .qmf file and undo sizes, but prevents 'peeling' more autotrackers"},
    {IDC_CLEAN_UNLOCK, "Unlock the main user interface for temporary adjustments"},
    {IDC_CLEAN_FRAMESPN, "The overall current frame number"},
    {IDC_CLEAN_FIX, "Apply the selected fixes to the scene, save settings, and exit"},
    {IDC_CLEAN_CLOSE,
     "Select affected trackers and exit without applying the fixes. DOES save the current panel settings for this "
     "scene."},
    {0, nullptr},
};
ToolTipTable gCleanupTips("cleanup", kCleanupTips);

// The fix check boxes and the bit each sets.
struct BitControl {
  int id;
  int bit;
};
// Command looks ids up in this table and the next, and LoadControls fills the controls from them.
// A new box needs its row here but no case in the switch.
const BitControl kFixBoxes[] = {
    {IDC_CLEAN_BADFRAMES, kFixBadFrames}, {IDC_CLEAN_FARISH, kFixFarish},       {IDC_CLEAN_SHORT, kFixShortLived},
    {IDC_CLEAN_HIGH, kFixHighError},      {IDC_CLEAN_UNSOLVED, kFixUnsolved}, {IDC_CLEAN_BLIPS, kFixClearBlips},
};
// The "Show" and "Select" toggles and their showing bits.
const BitControl kShowButtons[] = {
    {IDC_CLEAN_SHOWBAD, kShowBadFrames}, {IDC_CLEAN_SELBAD, kShowWithBad},    {IDC_CLEAN_SELFAR, kShowFarish},
    {IDC_CLEAN_SELSHORT, kShowShortLived}, {IDC_CLEAN_SELHIGH, kShowHighError}, {IDC_CLEAN_SELUNSOLVED, kShowUnsolved},
};
// The toggles that work by selecting trackers. kShowBadFrames is left out because its preview
// clears frames instead, and Refresh treats it separately.
constexpr int kSelectBits = kShowWithBad | kShowFarish | kShowShortLived | kShowHighError | kShowUnsolved;

struct Tool {
  // 0 closed, 1 modal, 2 unlocked and modeless, 3 on the way from modeless to modal, 4 on the way
  // from modal to modeless. OnDestroy reads it to decide whether the state is kept.
  int runState = 0;
  std::unique_ptr<CleanupState> state;  // kept across the switches (run states 3 and 4)
  HWND dialog = nullptr;
  HWND tooltips = nullptr;
  double dragStart = 0;  // a spinner's value when its drag began
};
Tool TheTool;

// Null before InitDialog and again after OnDestroy, so messages at either end of the window's life
// find no state.
CleanupState* StateOf(HWND dialog) {
  return reinterpret_cast<CleanupState*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
}

Butt* ButtAt(HWND dialog, int id) { return ButtOf(GetDlgItem(dialog, id)); }
bool Down(HWND dialog, int id) {
  Butt* b = ButtAt(dialog, id);
  return b && b->checked > 0;
}
// Changes the button's face only; the matching bit in `showing` is the caller's business.
void SetDown(HWND dialog, int id, bool down) {
  if (Butt* b = ButtAt(dialog, id)) {
    b->checked = down ? 1 : 0;
    InvalidateRect(b->window, nullptr, FALSE);
  }
}
bool ObjectHasSolvedPath(QilI* scene) {
  // The condition for real cleanup: without a solved path the dialog still opens to set
  // parameters, but Fix refuses.
  return scene->GetSafeCount(A_OBJ, scene->activeObject.row, ObjF::SolvedPath) > 0;
}

// The list a "Select" toggle flashes.
const std::vector<int>* CategoryList(const CleanupResults& r, int id) {
  // The "Show" toggle for bad frames has no list and gives null, so Command flashes nothing for
  // it. The pointers lead into the results themselves and are to be fetched after the latest
  // analysis.
  switch (id) {
    case IDC_CLEAN_SELBAD: return &r.withBad;
    case IDC_CLEAN_SELFAR: return &r.farishList;
    case IDC_CLEAN_SELSHORT: return &r.shortList;
    case IDC_CLEAN_SELHIGH: return &r.highList;
    case IDC_CLEAN_SELUNSOLVED: return &r.unsolvedList;
    default: return nullptr;
  }
}

// Sets the controls from the parameters, whichever way those were changed. It does not recount, so
// callers follow it with Refresh where the counts matter.
void LoadControls(HWND dialog, CleanupState* s) {
  const CleanupParams& p = s->params;
  SetDlgSpinner(dialog, IDC_CLEAN_BADSPN, p.badFrameThres);
  SetDlgSpinner(dialog, IDC_CLEAN_NETSPN, p.totalErrThres);
  SetDlgSpinner(dialog, IDC_CLEAN_FARSPN, p.minShift);
  SetDlgSpinner(dialog, IDC_CLEAN_SHORTSPN, p.minFrames);
  // The parameter is a fraction and the spinner a percentage: 0.3 shows as 30, and OnSpinner
  // divides by 100 on the way back.
  SetDlgSpinner(dialog, IDC_CLEAN_HIGHSPN, p.badFraction * 100);
  SetDlgSpinner(dialog, IDC_CLEAN_FRAMESPN, s->scene->currentFrame);
  for (const BitControl& b : kShowButtons) SetDown(dialog, b.id, (p.showing & b.bit) != 0);
  for (const BitControl& b : kFixBoxes) CheckDlgBox(dialog, b.id, (p.fixes & b.bit) != 0);
  // "All" has no bit of its own; it is the state with neither of the scope bits set. The pairs
  // below likewise share one bit each, one button showing it set and the other clear.
  CheckDlgBox(dialog, IDC_CLEAN_ALL, !(p.fixes & (kFixSelectedOnly | kFixAutoOnly)));
  CheckDlgBox(dialog, IDC_CLEAN_AUTO, (p.fixes & kFixAutoOnly) != 0);
  CheckDlgBox(dialog, IDC_CLEAN_SELECTED, (p.fixes & kFixSelectedOnly) != 0);
  CheckDlgBox(dialog, IDC_CLEAN_PERCENT, (p.fixes & kFixPercentage) != 0);
  CheckDlgBox(dialog, IDC_CLEAN_HPIX, !(p.fixes & kFixPercentage));
  CheckDlgBox(dialog, IDC_CLEAN_MAKEFAR, (p.fixes & kFixMakeFar) != 0);
  CheckDlgBox(dialog, IDC_CLEAN_FARDELETE, !(p.fixes & kFixMakeFar));
  CheckDlgBox(dialog, IDC_CLEAN_DISABLE, (p.fixes & kFixDisable) != 0);
  CheckDlgBox(dialog, IDC_CLEAN_CLEAR, !(p.fixes & kFixDisable));
}

// Both values are handed to the formatter each time; a format with a single place uses `a` and
// leaves `b` alone.
void SetText(HWND dialog, int id, const char* format, int a, double b = 0) {
  char text[96];
  CFormat(text, sizeof text, format, a, b);
  SetDlgItemText(dialog, id, text);
}

// Cancels the preview, opens a new hold, counts again and shows the counts;
// then the previews the toggles ask for.
void Refresh(HWND dialog, CleanupState* s) {
  QilI* scene = s->scene;
  // The previous preview may have cleared frames or changed the selection. Without this cancel the
  // analysis would count the previewed scene instead of the real one.
  if (scene->holding) scene->Cancel();
  scene->Begin(QM_BEGIN_TAG);
  s->Analyse(scene->activeObject.row);
  const CleanupResults& r = s->results;
  // There is nothing to clear when the object has no shot or the shot has no blips, so the box is
  // disabled.
  EnableWindow(GetDlgItem(dialog, IDC_CLEAN_BLIPS), s->shot >= 0 && scene->GetSafeCount(A_BLIP, s->shot) > 0);
  // The label shows the quantity the user did not set: the resulting threshold in percentage mode,
  // the resulting percentage otherwise. With 12 bad frames in 400 samples the latter reads 3.0%,
  // and no samples at all give 0.0 instead of a division by zero.
  if (s->params.fixes & kFixPercentage)
    SetText(dialog, IDC_CLEAN_BADFRAMES, "Bad Frames (%d, @%.2lfhpix)", r.badFrames, r.threshold);
  else
    SetText(dialog, IDC_CLEAN_BADFRAMES, "Bad Frames (%d, %.1lf%%)", r.badFrames,
            r.samples > 0 ? 100.0 * r.badFrames / r.samples : 0.0);
  SetText(dialog, IDC_CLEAN_FARISH, "Far-ish Trackers (%d)", r.farish);
  SetText(dialog, IDC_CLEAN_SHORT, "Short-Lived Trackers (%d)", r.shortLived);
  SetText(dialog, IDC_CLEAN_HIGH, "High-error Trackers (%d)", r.highError);
  char text[96];
  std::snprintf(text, sizeof text, "Unsolved(%d)/Behind(%d)", r.unsolved, r.behind);
  SetDlgItemText(dialog, IDC_CLEAN_UNSOLVED, text);
  // Previews come after the counts are shown, so they cannot alter them. The hold stays open on
  // return, and whoever changes the scene next must cancel it first.
  if (s->params.showing & kShowBadFrames) s->FixBadFrames(false);
  if (s->params.showing & kSelectBits) s->SelectShown();
  UpdateAllViews(scene, 0);
}

// The trackers of the chosen categories selected, in a step of their own.
void SelectChosen(CleanupState* s) {
  QilI* scene = s->scene;
  scene->Begin(QM_BEGIN_TAG);
  // Analysed afresh because the caller has cancelled the preview, and the lists must describe the
  // scene as it now stands.
  s->Analyse(scene->activeObject.row);
  s->SelectShown();
  scene->Accept("Cleanup--select trackers");
}

void SetScopeTexts(HWND dialog, QilI* scene) {
  const int obj = scene->activeObject.row;
  // The total includes empty entries in the object's tracker list; the loop skips those with a
  // negative index when it counts the automatic ones.
  const int n = scene->GetSafeCount(A_OBJ, obj, ObjF::Trackers);
  int automatic = 0;
  for (int i = 0; i < n; ++i) {
    const int t = scene->GetInt(A_OBJ, obj, ObjF::Trackers, i);
    // An automatic tracker came from a blip (the analysis's own rule).
    if (t >= 0 && scene->GetSafeType(A_TRACKER, t, TrkF::BlipSource) == DT_INT &&
        scene->GetInt(A_TRACKER, t, TrkF::BlipSource) >= 0)
      ++automatic;
  }
  SetText(dialog, IDC_CLEAN_ALL, "All trackers (%d)", n);
  SetText(dialog, IDC_CLEAN_AUTO, "Auto only (%d)", automatic);
  // The selection is brought up to date before it is counted.
  scene->RefreshSelection();
  SetText(dialog, IDC_CLEAN_SELECTED, "Selected (%d)", scene->SelectedCount());
}

// The window's place is remembered under the menu command's id, so the modal and the modeless form
// share it.
void Place(HWND dialog, QilI* scene) {
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, IDM_TRACK_CLEANUP, 0, 1, dialog);
  PlaceDialog(dialog, scene->mainWindow, state);
  state.End();
}

// Ranges and toggle behaviour are set up before LoadControls puts values in. The toggles have to
// latch, because Command reads their new state with Down after a click.
void SetUpControls(HWND dialog, CleanupState* s) {
  SetUpDlgSpinner(dialog, IDC_CLEAN_BADSPN, 0, 0, 100, 0.05, 2);
  SetUpDlgSpinner(dialog, IDC_CLEAN_NETSPN, 0, 0, 100, 0.002, 2);
  SetUpDlgSpinner(dialog, IDC_CLEAN_FARSPN, 0, 0, 1000, 0.05, 5);
  SetUpDlgSpinner(dialog, IDC_CLEAN_HIGHSPN, 0, 0, 100, 1, 30);
  SetUpDlgSpinner(dialog, IDC_CLEAN_SHORTSPN, 1, 0, 1000, 1, 6);
  SetUpDlgSpinner(dialog, IDC_CLEAN_FRAMESPN, 2, 0, 1000000000, 1, s->scene->currentFrame);
  for (const BitControl& b : kShowButtons)
    if (Butt* t = ButtAt(dialog, b.id)) t->toggles = 1;
  if (Butt* t = ButtAt(dialog, IDC_CLEAN_UNLOCK)) t->toggles = 1;
  LoadControls(dialog, s);
}

BOOL InitDialog(HWND dialog, CleanupState* s) {
  // Stored first, since the procedure ignores commands and spinner messages until StateOf finds
  // something.
  SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  TheTool.dialog = dialog;
  QilI* scene = s->scene;
  AdjustDialogOnOpen(dialog, IDD_CLEANUP);
  // The caption tells the user in advance why Fix will refuse.
  if (!ObjectHasSolvedPath(scene)) {
    char caption[160] = {};
    GetWindowText(dialog, caption, sizeof caption - 40);
    Str text(caption);
    text.Append(" (UNSOLVED, parameter setting only)");
    SetWindowText(dialog, text.Text());
  }
  SetScopeTexts(dialog, scene);
  SetUpControls(dialog, s);
  Place(dialog, scene);
  ShowWindow(dialog, SW_SHOW);
  TheTool.tooltips = CreateDialogToolTips(scene, kCleanupTips, dialog, 1);
  // The unlocked form disables its controls except the Unlock button and skips Refresh. No hold is
  // opened, so the rest of the program can change the scene while the window stays up.
  if (TheTool.runState == 2) {
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (GetDlgCtrlID(c) != IDC_CLEAN_UNLOCK) EnableWindow(c, FALSE);
    // Down means unlocked. The next click lifts the button, which sends Unlock into its other
    // branch, back to the modal form.
    SetDown(dialog, IDC_CLEAN_UNLOCK, true);
  } else {
    Refresh(dialog, s);
  }
  UIEventNotes::Post(IDD_CLEANUP, dialog, 4);
  return TRUE;
}

void SetBit(int* word, int bit, bool on) { *word = on ? (*word | bit) : (*word & ~bit); }

// Applies the chosen fixes and saves the parameters in one change, so a single undo takes back
// both.
void Fix(HWND dialog, CleanupState* s) {
  QilI* scene = s->scene;
  if (!ObjectHasSolvedPath(scene)) {
    MessageBox(dialog, "Current camera/object must already be solved to do any real tracker cleanup.",
               "Quillmere: Tracker Cleanup", MB_OK | MB_ICONWARNING);
    // The dialog and its preview stay as they were.
    return;
  }
  if (scene->holding) scene->Cancel();
  scene->Begin(QM_BEGIN_TAG);
  // A new analysis is needed after the cancel: the fixes must work from the real scene, not from
  // the preview's cleared frames.
  s->Analyse(scene->activeObject.row);
  s->ApplyFixes();
  s->params.SaveToScene(scene);
  scene->Accept("Apply fixes");
  EndDialog(dialog, 6);
}

// Leaves without fixing. The preview goes, but if a "Select" toggle is down its trackers are
// selected again in the accepted change, along with the saved parameters. With none down the
// analysis is skipped and the step gets the other name.
void Close(HWND dialog, CleanupState* s) {
  QilI* scene = s->scene;
  if (scene->holding) scene->Cancel();
  const bool selecting = (s->params.showing & kSelectBits) != 0;
  scene->Begin(QM_BEGIN_TAG);
  if (selecting) {
    s->Analyse(scene->activeObject.row);
    s->SelectShown();
  }
  s->params.SaveToScene(scene);
  scene->Accept(selecting ? "Cleanup--select trackers" : "Cleanup--save scene settings");
  EndDialog(dialog, 7);
}

// Switches between the two forms. Each branch sets the run state before the window is ended,
// because OnDestroy would otherwise take it for a final close and free the state.
void Unlock(HWND dialog, CleanupState* s) {
  // Keeps a second click from starting another switch while this one is under way.
  EnableWindow(GetDlgItem(dialog, IDC_CLEAN_UNLOCK), FALSE);
  QilI* scene = s->scene;
  // The button has toggled by the time its command arrives, so this is the state the user wants.
  if (Down(dialog, IDC_CLEAN_UNLOCK)) {
    // Modal to modeless: the preview goes; the selection the toggles ask
    // for stays as a step of its own.
    if (scene->holding) scene->Cancel();
    if (s->params.showing & kSelectBits) SelectChosen(s);
    TheTool.runState = 4;
    EndDialog(dialog, 0);
  } else {
    TheTool.runState = 3;
    // WM_DESTROY is handled inside this call. With run state 3 OnDestroy keeps the state and posts
    // nothing, so the command that reopens the dialog is posted here.
    DestroyWindow(dialog);
    if (scene->mainWindow) PostMessage(scene->mainWindow, WM_COMMAND, IDM_TRACK_CLEANUP, 0);
  }
}

void SwitchMode(HWND dialog, CleanupState* s, bool percentage) {
  // The switch analyses with the current hold's scene, so the preview's
  // cleared frames must go first.
  QilI* scene = s->scene;
  if (scene->holding) scene->Cancel();
  scene->Begin(QM_BEGIN_TAG);
  // The conversion runs before the analysis in Refresh that would be given the object, so it is
  // set by hand.
  s->object = scene->activeObject.row;
  if (percentage)
    s->SwitchToPercentage();
  else
    s->SwitchToHpix();
  // The same spinner holds a threshold in hpix or a percentage, so its number is loaded again
  // after the switch.
  SetDlgSpinner(dialog, IDC_CLEAN_BADSPN, s->params.badFrameThres);
  CheckDlgBox(dialog, IDC_CLEAN_PERCENT, percentage);
  CheckDlgBox(dialog, IDC_CLEAN_HPIX, !percentage);
  // Refresh cancels the hold opened above. The converted parameters survive because they live in
  // CleanupState, not in the scene.
  Refresh(dialog, s);
}

// An open hold marks the modal form, which is ended with EndDialog; without one the window is
// modeless and is destroyed directly. In that second case OnDestroy frees `s` before the call
// returns, so nothing may use it afterwards.
void OnCloseBox(HWND dialog, CleanupState* s) {
  QilI* scene = s->scene;
  if (scene->holding) {
    // The close box keeps nothing of the dialog's changes.
    scene->Cancel();
    EndDialog(dialog, 7);
  } else {
    DestroyWindow(dialog);
  }
}

// Handles one control by its id. Changes that affect the counts or the preview end in Refresh;
// those that only choose how a fix is carried out do not.
void Command(HWND dialog, CleanupState* s, int id) {
  CleanupParams& p = s->params;
  switch (id) {
    case IDC_CLEAN_FIX: Fix(dialog, s); return;
    case IDC_CLEAN_CLOSE: Close(dialog, s); return;
    case IDC_CLEAN_ALL:
    case IDC_CLEAN_AUTO:
    case IDC_CLEAN_SELECTED:
      // Both scope bits are cleared before one is set, so "Auto only" and "Selected" cannot be on
      // together.
      p.fixes &= ~(kFixSelectedOnly | kFixAutoOnly);
      if (id == IDC_CLEAN_AUTO) p.fixes |= kFixAutoOnly;
      if (id == IDC_CLEAN_SELECTED) p.fixes |= kFixSelectedOnly;
      CheckDlgBox(dialog, IDC_CLEAN_ALL, id == IDC_CLEAN_ALL);
      CheckDlgBox(dialog, IDC_CLEAN_AUTO, id == IDC_CLEAN_AUTO);
      CheckDlgBox(dialog, IDC_CLEAN_SELECTED, id == IDC_CLEAN_SELECTED);
      Refresh(dialog, s);
      return;
    case IDC_CLEAN_FARDELETE:
    case IDC_CLEAN_MAKEFAR:
      // Deleting or making far touches the same trackers, so no recount follows.
      SetBit(&p.fixes, kFixMakeFar, id == IDC_CLEAN_MAKEFAR);
      CheckDlgBox(dialog, IDC_CLEAN_MAKEFAR, id == IDC_CLEAN_MAKEFAR);
      CheckDlgBox(dialog, IDC_CLEAN_FARDELETE, id == IDC_CLEAN_FARDELETE);
      return;
    case IDC_CLEAN_DISABLE:
    case IDC_CLEAN_CLEAR:
      SetBit(&p.fixes, kFixDisable, id == IDC_CLEAN_DISABLE);
      CheckDlgBox(dialog, IDC_CLEAN_DISABLE, id == IDC_CLEAN_DISABLE);
      CheckDlgBox(dialog, IDC_CLEAN_CLEAR, id == IDC_CLEAN_CLEAR);
      return;
    case IDC_CLEAN_PERCENT:
    case IDC_CLEAN_HPIX: {
      const bool percentage = id == IDC_CLEAN_PERCENT;
      // A click on the mode already in force only recounts. Converting again would treat a
      // percentage as a threshold in hpix, or the reverse.
      if (((p.fixes & kFixPercentage) != 0) == percentage) {
        Refresh(dialog, s);
        return;
      }
      SwitchMode(dialog, s, percentage);
      return;
    }
    case IDC_CLEAN_DEFAULTS:
      // This resets scope, modes and toggles too, not just the numbers, so all controls are loaded
      // again before the recount.
      p = CleanupParams{};
      LoadControls(dialog, s);
      Refresh(dialog, s);
      return;
    case IDC_CLEAN_GETPREFS:
      p.LoadFromPrefs(TheWFPrefs);
      LoadControls(dialog, s);
      Refresh(dialog, s);
      return;
    // Writes to the preferences alone; the scene gets the parameters later, through Fix or Close.
    case IDC_CLEAN_SETPREFS: p.SaveToPrefs(TheWFPrefs); return;
    case IDC_CLEAN_UNLOCK: Unlock(dialog, s); return;
    case IDCANCEL: OnCloseBox(dialog, s); return;  // Escape and the close box
    default: break;
  }
  for (const BitControl& b : kFixBoxes)
    if (b.id == id) {
      SetBit(&p.fixes, b.bit, DlgBoxChecked(dialog, id));
      return;  // the counts do not depend on the fixes chosen
    }
  for (const BitControl& b : kShowButtons)
    if (b.id == id) {
      SetBit(&p.showing, b.bit, Down(dialog, id));
      // The recount comes before the list is fetched, so the trackers flashed are those of the new
      // analysis. Letting a toggle up recounts but flashes nothing.
      Refresh(dialog, s);
      const std::vector<int>* list = CategoryList(s->results, id);
      if (list && Down(dialog, id)) {
        FlashTrackers(s->scene, list->data(), static_cast<int>(list->size()));
        UpdateAllViews(s->scene, 0);
      }
      return;
    }
}

// Takes a spinner's value into the parameters and previews again at each change, during a drag as
// well.
void OnSpinner(HWND dialog, CleanupState* s, WPARAM wParam) {
  const int id = LOWORD(wParam);
  Spinner* spinner = SpinnerOf(GetDlgItem(dialog, id));
  if (!spinner) return;
  if (wParam & SPN_DRAGBEGIN) TheTool.dragStart = spinner->value;
  // The old value is put back and then runs on through the switch, so the parameter and the
  // preview return with it.
  if (wParam & SPN_DRAGCANCEL) SpinnerSetValue(spinner, TheTool.dragStart);
  // Begin and end messages that carry no change need no recount.
  if (!(wParam & (SPN_CHANGED | SPN_DRAGCANCEL))) return;
  CleanupParams& p = s->params;
  const double v = spinner->value;
  switch (id) {
    case IDC_CLEAN_BADSPN: p.badFrameThres = v; break;
    // A count of frames is whole, so 6.4 becomes 6.
    case IDC_CLEAN_SHORTSPN: p.minFrames = static_cast<int>(std::nearbyint(v)); break;
    case IDC_CLEAN_FARSPN: p.minShift = v; break;
    case IDC_CLEAN_HIGHSPN: p.badFraction = v / 100; break;
    case IDC_CLEAN_NETSPN: p.totalErrThres = v; break;
    case IDC_CLEAN_FRAMESPN: {
      const int wanted = static_cast<int>(std::nearbyint(v));
      SetCurrentFrame(s->scene, wanted);
      // If the requested frame was not reached, the spinner is set to the frame the scene is
      // really at.
      if (s->scene->currentFrame != wanted) SpinnerSetValue(spinner, s->scene->currentFrame);
      break;
    }
    // Other spinners leave without a recount.
    default: return;
  }
  Refresh(dialog, s);
}


// Runs for both forms and for each way of closing. The user data is cleared early so that later
// messages no longer find a state that may be freed below.
void OnDestroy(HWND dialog, CleanupState* s) {
  VuCache::CloseWindowState(&TheVuCache, dialog);
  SetWindowLongPtr(dialog, GWLP_USERDATA, 0);
  UIEventNotes::Post(IDD_CLEANUP, dialog, 5);
  if (TheTool.tooltips) DestroyWindow(TheTool.tooltips);
  TheTool.tooltips = nullptr;
  TheTool.dialog = nullptr;
  if (TheTool.runState == 3 || TheTool.runState == 4) {
    // Posted rather than sent: the command has to wait until the modal DialogBoxParam has
    // returned. For run state 3 Unlock posts it instead.
    if (TheTool.runState == 4 && s->scene->mainWindow)
      PostMessage(s->scene->mainWindow, WM_COMMAND, IDM_TRACK_CLEANUP, 0);
    return;
  }
  // A final close. This frees the object `s` points to, so it comes after its last use.
  TheTool.state.reset();
  TheTool.runState = 0;
}

void SaveState(HWND dialog) {
  VuState state;
  VuCache::SaveWindowState(&TheVuCache, &state, dialog);
  state.End();
}

}  // namespace

int CleanupRunState() { return TheTool.runState; }
HWND CleanupDialogWindow() { return TheTool.dialog; }

// Opens the dialog, or carries on a switch between its forms. A round trip runs 0, 1 (modal), 4 as
// it is unlocked, 2 (modeless), 3 as it is locked again, then back to 1.
void CleanupCommand(QilI* scene) {
  Tool& t = TheTool;
  switch (t.runState) {
    case 0:
      t.state = std::make_unique<CleanupState>(scene);
      t.state->params.LoadFromScene(scene);
      // Only a fresh start loads parameters from the scene. Run state 3 enters below with the kept
      // state, so edits not yet saved survive the switch.
      [[fallthrough]];
    case 3:
      t.runState = 1;
      // Returns only when the dialog has ended. By then OnDestroy may have freed the state, so it
      // is not used after this call.
      DialogBoxParam(AppInstance, IDD_CLEANUP, scene->mainWindow, CleanupDialogProc,
                     reinterpret_cast<LPARAM>(t.state.get()));
      break;
    case 4:
      // Set before the window is created, because InitDialog runs inside the creation call and
      // chooses the form by it.
      t.runState = 2;
      CreateDialogParam(AppInstance, IDD_CLEANUP, scene->mainWindow, CleanupDialogProc,
                        reinterpret_cast<LPARAM>(t.state.get()));
      break;
    // The dialog is already open in one of its forms; a second one is refused with a sound.
    default: TheAlertSound(); break;
  }
  UpdateAllViews(scene, 0);
}

INT_PTR CleanupDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR painted = 0;
  if (HandlePrefColourMessage(dialog, msg, wParam, &painted)) return painted;
  // Still null during WM_INITDIALOG, which takes the state from `lParam` instead.
  CleanupState* s = StateOf(dialog);
  switch (msg) {
    case WM_INITDIALOG: return InitDialog(dialog, reinterpret_cast<CleanupState*>(lParam));
    case WM_COMMAND:
      if (!s) return 0;
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 1);
      // Just the control's id is passed on; the notification code in the high word is not looked
      // at.
      Command(dialog, s, LOWORD(wParam));
      UIEventNotes::Post(static_cast<int>(wParam), dialog, 2);
      return 0;
    case WMU_SPINNERNOTIFY:
      if (s) OnSpinner(dialog, s, wParam);
      return 1;
    case WMU_SAVEVIEWSTATE: SaveState(dialog); return 0;
    case WM_DESTROY:
      // With no state attached there is nothing to release.
      if (s) OnDestroy(dialog, s);
      return 0;
    default: return 0;
  }
}
