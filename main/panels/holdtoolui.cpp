// The hold-region tool window; see holdtoolui.h.
#include "panels/holdtoolui.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/globals.h"
#include "core/base/str.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/uieventnotes.h"
#include "tracker/holdtool.h"
#include "ui/shortcut.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/vucache.h"
#include "ui/viewrefresh.h"

namespace {

// A command posts 1 before and 2 after its work; a window posts 4 when it opens and 5 when it
// closes.
enum : int { kNoteCommandStart = 1, kNoteCommandDone = 2, kNoteDialogOpened = 4, kNoteDialogClosed = 5 };
constexpr int kUndoCommand = 40008;

// The undo button's text changes with the undo stack, so its row holds LPSTR_TEXTCALLBACK: the
// tooltip control then asks this window by WM_NOTIFY each time it needs the text.
const ToolTipRow kTips[] = {
    {kHoldApply, "Apply the preparation tool to the trackers now."},
    {kHoldUndo, LPSTR_TEXTCALLBACK},
    {kHoldTruncate, "Truncate trackers past the transition region"},
    {kHoldMakeFar, "Convert trackers to far"},
    {kHoldCloneToFar, "Clone trackers at the transition, forming 'far' versions"},
    {kHoldConvertSome, "Convert some of the trackers at the transition to 'far'"},
    {kHoldPercent, "Percentage of trackers to be converted to far"},
    {kHoldMinimumLength, "Minimum length of pre- or post-transition tails"},
    {kHoldFarOverlap, "Desired overlap of far trackers into non-hold section"},
    {kHoldSelected, "Prepare only SELECTED applicable trackers"},
    {kHoldAllTrackers, "Prepare ALL applicable trackers"},
    {kHoldNearest, "Prepare trackers at the hold transition nearest the current frame"},
    {kHoldAllTransitions, "Prepare trackers at every hold transition in one pass"},
    {kHoldCombineFar, "Combine cloned far trackers from different hold regions"},
    {0, nullptr},
};
ToolTipTable gHoldTips("holdtool", kTips);

// The window's state: the tool (its settings and tooltips) and the spinner
// being dragged.
struct HoldWindow {
  HoldTool tool;
  // The control id of the spinner in a drag, 0 when there is none. It also tells that an undo unit
  // begun by OnSpinner is still open.
  int dragged = 0;
};

// Null until InitDialog stores the state and again once OnDestroy has cleared it, so callers must
// allow for null outside that span.
HoldWindow* StateOf(HWND dialog) { return reinterpret_cast<HoldWindow*>(GetWindowLongPtr(dialog, GWLP_USERDATA)); }

bool ActiveIsCamera(QilI* qi) { return qi->IsCamera(qi->activeObject); }

void Info(HWND owner, const char* text) { MessageBox(owner, text, "Quillmere", MB_OK | MB_ICONINFORMATION); }

// A setting change of its own, then every view refreshed.
void SetSetting(QilI* qi, int field, int value, const char* label) {
  qi->Begin(QM_BEGIN_TAG);
  qi->SetInt(value, A_SCENE, field);
  qi->Accept(label);
  UpdateAllViews(qi, 0);
}

struct SpinnerSetup {
  int id;
  double minimum, maximum, step, reset;
  int integer;
};
// LoadHoldControls pairs these rows by index with its array of shown values, so the order here and
// there must stay the same.
const SpinnerSetup kSpinners[] = {
    {kHoldPercent, 0, 100, 0.5, 30, 0},
    {kHoldMinimumLength, 0, 300, 1, 6, 1},
    {kHoldFarOverlap, 0, 300, 1, 3, 1},
};

void WriteSpinner(QilI* qi, int id, double value) {
  switch (id) {
    case kHoldPercent:
      // The spinner works in percent and the scene keeps a fraction: 30 is stored as 0.3, and
      // LoadHoldControls multiplies by 100 to show it again.
      qi->SetDouble(value / 100, A_SCENE, ScnF::HoldFraction);
      break;
    case kHoldMinimumLength:
      qi->SetInt(static_cast<int>(std::lround(value)), A_SCENE, ScnF::HoldMinimumLength);
      break;
    case kHoldFarOverlap:
      qi->SetInt(static_cast<int>(std::lround(value)), A_SCENE, ScnF::HoldFarOverlap);
      break;
    default:
      break;
  }
}

const char* SpinnerLabel(int id) {
  switch (id) {
    case kHoldFarOverlap: return "Hold far overlap";
    case kHoldMinimumLength: return "Hold minimum len";
    default: return "Hold Convert percent";
  }
}

// One message can carry several of the flags, so they are tested one after the other and not as
// alternatives. The low word of wParam is the control id, and lParam is the spinner's window.
void OnSpinner(HWND dialog, QilI* qi, WPARAM wParam, LPARAM lParam) {
  HoldWindow* w = StateOf(dialog);
  const int id = static_cast<int>(wParam & 0xFFFF);
  if (wParam & SPN_DRAGBEGIN) {
    qi->Begin(QM_BEGIN_TAG);
    w->dragged = id;
  }
  // Each change drops the open unit and begins a new one, so the unit holds just the latest value.
  // Dragging from 30 through 31 to 32 thus leaves one undo step, from 30 to 32. A change from a
  // spinner that is not being dragged writes nothing.
  if ((wParam & SPN_CHANGED) && w->dragged == id) {
    qi->Cancel();
    qi->Begin(QM_BEGIN_TAG);
    if (Spinner* s = SpinnerOf(reinterpret_cast<HWND>(lParam))) WriteSpinner(qi, id, s->value);
  }
  if ((wParam & SPN_DRAGEND) && w->dragged == id) {
    qi->Accept(SpinnerLabel(id));
    w->dragged = 0;
  }
  // Cancelling the unit restores the scene's value, but the spinner still shows the dragged one,
  // so the controls are loaded again.
  if ((wParam & SPN_DRAGCANCEL) && w->dragged == id) {
    qi->Cancel();
    w->dragged = 0;
    LoadHoldControls(qi, dialog);
  }
  UpdateAllViews(qi, 0);
}

void OnCommand(HWND dialog, QilI* qi, int id) {
  UIEventNotes::Post(id, dialog, kNoteCommandStart);
  switch (id) {
    case IDCANCEL:
      // The close is posted, not sent, so this handler ends and posts its done note while the
      // window and its state still exist.
      PostMessage(dialog, WM_CLOSE, 0, 0);
      break;
    case kHoldApply:
      ApplyHoldTool(qi, dialog);
      break;
    case kHoldUndo:
      qi->Undo(1);
      SyncActiveObject(qi);
      UpdateAllViews(qi, 0);
      break;
    case kHoldTruncate:
    case kHoldMakeFar:
    case kHoldCloneToFar:
    case kHoldConvertSome:
      // The four ids are consecutive and in the order of the mode values: kHoldCloneToFar gives
      // 1745 - 1743 = 2. The two radio pairs below get their 0 or 1 in the same way, so
      // renumbering a control changes what is stored.
      SetSetting(qi, ScnF::HoldMode, id - kHoldTruncate, "Set hold mode");
      break;
    case kHoldSelected:
    case kHoldAllTrackers:
      SetSetting(qi, ScnF::HoldAllTrackers, id - kHoldSelected, "Set hold sel/all");
      break;
    case kHoldNearest:
    case kHoldAllTransitions:
      SetSetting(qi, ScnF::HoldAllTransitions, id - kHoldNearest, "Set hold near/every");
      break;
    case kHoldCombineFar:
      SetSetting(qi, ScnF::HoldCombineFar, IsDlgButtonChecked(dialog, kHoldCombineFar) == BST_CHECKED,
                 "Set hold near/every");
      break;
    default:
      break;
  }
  UIEventNotes::Post(id, dialog, kNoteCommandDone);
}

void SavePlacement(HWND dialog) {
  VuState state;
  VuCache::SaveWindowState(&TheVuCache, &state, dialog);
}

BOOL InitDialog(HWND dialog, QilI* qi) {
  auto* w = new HoldWindow;
  w->tool.Init(qi);
  // HoldToolDlgProc ignores every message but WM_INITDIALOG while no state is stored, so this
  // comes before the calls below that may send messages to the dialog.
  SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(w));
  AdjustDialogOnOpen(dialog, kHoldToolDialog);
  // The limits and number format are set before LoadHoldControls puts the first values into the
  // spinners.
  for (const SpinnerSetup& s : kSpinners) {
    Spinner* sp = SpinnerOf(GetDlgItem(dialog, s.id));
    if (!sp) continue;
    sp->minimum = s.minimum, sp->maximum = s.maximum, sp->step = s.step, sp->defaultValue = s.reset;
    sp->kind = s.integer ? 1 : 0;
    sp->decimals = s.integer ? 0 : 1;
  }
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, kHoldToolMenuId, 0, 1, dialog);
  RECT place;
  const bool placed = state.GetPlacement(&place);
  state.End();
  // A saved rectangle without a positive width is passed over, and the window stays where the
  // dialog template and the adjustment put it.
  if (placed && place.right > place.left)
    MoveWindow(dialog, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
  ShowWindow(dialog, SW_SHOW);
  w->tool.tooltips = CreateDialogToolTips(qi, kTips, dialog, 0);
  AddViewWindow(qi, dialog);
  LoadHoldControls(qi, dialog);
  UIEventNotes::Post(kHoldToolDialog, dialog, kNoteDialogOpened);
  return TRUE;
}

void OnDestroy(HWND dialog, QilI* qi) {
  // The placement has to be saved while the window still exists and before its view state is
  // closed.
  SavePlacement(dialog);
  VuCache::CloseWindowState(&TheVuCache, dialog);
  UIEventNotes::Post(kHoldToolDialog, dialog, kNoteDialogClosed);
  RemoveViewWindow(qi, dialog);
  if (qi->holdToolWindow == dialog) qi->holdToolWindow = nullptr;
  HoldWindow* w = StateOf(dialog);
  // The pointer is cleared before the state is deleted, because Windows still sends messages such
  // as WM_NCDESTROY after WM_DESTROY. They then find null and are ignored.
  SetWindowLongPtr(dialog, GWLP_USERDATA, 0);
  if (w && w->tool.tooltips) DestroyWindow(w->tool.tooltips);
  delete w;
}

}  // namespace

HWND HoldToolWindow(QilI* qi) { return qi->holdToolWindow; }

void OpenHoldTool(QilI* qi) {
  // Both checks come before the open window is looked at, so without a camera that has hold
  // regions the command just shows its message, whether or not the window is open.
  if (!ActiveIsCamera(qi)) {
    Info(qi->mainWindow, "Hold regions apply only to cameras");
    return;
  }
  if (!(qi->GetObjSoftAnyLock(qi->activeObject) & 0x100)) {
    Info(qi->mainWindow, "No hold regions defined, use solver panel");
    return;
  }
  if (qi->holdToolWindow) {
    // SendMessage returns after the window is destroyed, and by then OnDestroy has set
    // holdToolWindow back to null.
    SendMessage(qi->holdToolWindow, WM_CLOSE, 0, 0);
    return;
  }
  qi->holdToolWindow = CreateDialogParam(AppInstance, kHoldToolDialog, qi->mainWindow, HoldToolDlgProc,
                                         reinterpret_cast<LPARAM>(qi));
}

void LoadHoldControls(QilI* qi, HWND dialog) {
  const HoldSettings s = ReadHoldSettings(qi);
  // A stored mode outside 0..3 is shown as the first radio button; the scene's value itself is not
  // changed.
  const int mode = s.mode >= 0 && s.mode <= 3 ? s.mode : 0;
  CheckRadioButton(dialog, kHoldTruncate, kHoldConvertSome, kHoldTruncate + mode);
  CheckRadioButton(dialog, kHoldSelected, kHoldAllTrackers, s.allTrackers ? kHoldAllTrackers : kHoldSelected);
  CheckRadioButton(dialog, kHoldNearest, kHoldAllTransitions, s.allTransitions ? kHoldAllTransitions : kHoldNearest);
  CheckDlgButton(dialog, kHoldCombineFar, s.combineFar ? BST_CHECKED : BST_UNCHECKED);
  // The check box is enabled in mode 2 alone, the cloning mode, as the percentage below is in mode
  // 3, which converts some of the trackers.
  EnableWindow(GetDlgItem(dialog, kHoldCombineFar), s.mode == 2);
  const double shown[] = {100 * s.fraction, static_cast<double>(s.minimumLength), static_cast<double>(s.farOverlap)};
  for (int i = 0; i < 3; ++i)
    if (Spinner* sp = SpinnerOf(GetDlgItem(dialog, kSpinners[i].id))) SpinnerSetValue(sp, shown[i]);
  EnableWindow(GetDlgItem(dialog, kHoldPercent), s.mode == 3);
}

int ApplyHoldTool(QilI* qi, HWND dialog) {
  if (!ActiveIsCamera(qi)) {
    Info(dialog, "Hold regions apply only to cameras");
    return 0;
  }
  HoldWindow* w = StateOf(dialog);
  HoldTool local;
  // Without window state the preparation runs on a local tool, so this function does not depend on
  // the dialog having been set up.
  HoldTool& tool = w ? w->tool : local;
  qi->Begin(QM_BEGIN_TAG);
  // The tool was also initialised when the window opened. Doing it again for each run matters
  // because the settings can have changed since then.
  tool.Init(qi);
  const int done = tool.Prepare(dialog, qi->activeObject.row, qi->currentFrame);
  // Any answer but 1 cancels the unit, so a preparation that stops halfway leaves no changes in
  // the scene.
  if (done == 1)
    qi->Accept("Hold Region Prep.");
  else
    qi->Cancel();
  UpdateAllViews(qi, 0);
  return done;
}

// The answer in *text is a heap copy made by strdup, independent of the local strings.
void HoldToolTipText(QilI* qi, int control, char** text) {
  Str out;
  if (control == kHoldUndo) {
    Str label, english;
    // With something to undo the tip names it, for example "Undo Set hold mode"; otherwise it
    // takes the general undo button's text. A shortcut, if one is assigned, follows in brackets in
    // both cases.
    if (qi->DescribeUndo(&label, 0))
      out.Printf("Undo %s", label.Text());
    else
      GetToolTipText(&TheUndoButtonTip, &out, &english);
    Str key;
    if (GetShortcutText(kUndoCommand, -1, &key)) out.AppendMany("  [", key, "]");
  } else {
    out = "tooltip???";
  }
  *text = strdup(out.Text());
}

INT_PTR HoldToolDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // This message is handled ahead of the state lookup because it is the one that creates the
  // state; its lParam is the scene passed by OpenHoldTool.
  if (msg == WM_INITDIALOG) return InitDialog(dialog, reinterpret_cast<QilI*>(lParam));
  HoldWindow* w = StateOf(dialog);
  if (!w) return FALSE;
  QilI* qi = w->tool.scene;
  INT_PTR answer = 0;
  if (HandlePrefColourMessage(dialog, msg, wParam, &answer)) return answer;
  switch (msg) {
    case WM_COMMAND:
      OnCommand(dialog, qi, LOWORD(wParam));
      return TRUE;
    case WMU_SPINNERNOTIFY:
      OnSpinner(dialog, qi, wParam, lParam);
      return TRUE;
    case WMU_PANELREFRESH:
      if (!(wParam & 1)) LoadHoldControls(qi, dialog);
      return TRUE;
    case WM_NOTIFY: {
      auto* req = reinterpret_cast<NMTTDISPINFO*>(lParam);
      if (!req || req->hdr.code != kTipGetDispInfo) return FALSE;
      char* text = nullptr;
      HoldToolTipText(qi, GetDlgCtrlID(req->hdr.hwndFrom), &text);
      req->lpszText = text;
      req->lParam = reinterpret_cast<LPARAM>(strdup(text));
      return TRUE;
    }
    case WMU_SAVEVIEWSTATE:
      SavePlacement(dialog);
      return TRUE;
    case WM_CLOSE:
      // The dialog is modeless, so it is ended by DestroyWindow; EndDialog is for modal dialogs.
      DestroyWindow(dialog);
      return TRUE;
    case WM_DESTROY:
      OnDestroy(dialog, qi);
      return TRUE;
    default:
      return FALSE;
  }
}
