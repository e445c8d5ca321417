/*
 * Runs the floating panel that edits the scene's fine-tune fields and the shot's resampling, and
 * starts the fine-tuning pass. Buttons and the list go through Command and spinners through
 * ValueEdit; scene changes are made inside an undo hold that ends as one named step. The two run
 * options are program-wide and stay outside undo. RefreshFineTunePanel copies scene and options
 * back to the controls, while FineTuneWorker does the tracking on its own thread with the views
 * suspended.
 */
#include "panels/finetunepan.h"

#include <cmath>

#include "core/base/globals.h"
#include "ui/prefcolors.h"
#include "panels/preffont.h"
#include "panels/spinner.h"
#include "panels/workerprogress.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/dialogs/shotdlg.h"
#include "tracker/finetune.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

const ToolTipRow kFineTuneTips[] = {
    {IDC_FT_AUTOMATIC, "Fine-tune automatically during auto-tracking"},
    {IDC_FT_SPACING,
     "Generate a key every this-many frames. If 1, keep as spot trackers, re-run at full HiRez interpolated "
     "resolution."},
    {IDC_FT_SIZE, "Tracker size (as on tracker panel)"},
    {IDC_FT_ASPECT, "Tracker aspect"},
    {IDC_FT_USEARCH, "Tracker U-axis search size"},
    {IDC_FT_VSEARCH, "Tracker V-axis search size"},
    {IDC_FT_ALL, "Fine-tune all automatic trackers"},
    {IDC_FT_SELECTED, "Fine-tune only the selected trackers"},
    {IDC_FT_GOLDEN, "Make the trackers 'golden' after fine-tuning"},
    {IDC_FT_RUN, "Start the fine-tuning process"},
    {IDC_FT_RESET, "Restore the current settings to factory values"},
    {IDC_FT_GETPREFS, "Restore the current settings from the preferences"},
    {IDC_FT_SETPREFS, "Save the current settings as the future preferences"},
    {IDC_FT_RESAMPLING, "Shot's supervised tracker interpolation mode"},
    {0, nullptr},
};
const ToolTipTable gFineTuneTipTable("finetune", kFineTuneTips);

// The value controls: field, range, step and the name of a finished edit.
struct ValueControl {
  // The field is a ScnF index on the A_SCENE row, read and written as int or double according to
  // kind.
  int id, field;
  int kind;
  double minimum, maximum, step;
  int decimals;
  const char* undoName;
};
// One row drives a spinner's set-up, write, refresh and undo name. Reset names its fields one by
// one, so a value added here needs a line there as well.
const ValueControl kValueControls[] = {
    {IDC_FT_SPACING, ScnF::FtuneKeySpacing, kSpinnerInteger, 1, 1000, 1, 0, "Fine-tune spacing"},
    {IDC_FT_SIZE, ScnF::FtuneTrackerSize, kSpinnerDecimal, 0.001, 1, 0.001, 4, "Fine-tune trk size"},
    {IDC_FT_ASPECT, ScnF::FtuneTrackerAspect, kSpinnerDecimal, 0.1, 10, 0.01, 2, "Fine-tune trk aspect"},
    {IDC_FT_USEARCH, ScnF::FtuneUSearch, kSpinnerDecimal, 0.001, 1, 0.001, 4, "Fine-tune trk U search"},
    {IDC_FT_VSEARCH, ScnF::FtuneVSearch, kSpinnerDecimal, 0.001, 1, 0.001, 4, "Fine-tune trk V search"},
};

// Item 0 is factor 1, items 1 to 4 are factor 4 with filters 0 to 3, and items 5 to 8 are factor 8
// with the same filters.
constexpr int kResamplingItems = 9;
constexpr int kFactoryAutomatic = 0, kFactorySpacing = 8;
constexpr double kFactorySize = 0.02, kFactoryAspect = 1.0, kFactorySearch = 0.01;

QilI* SceneOf(HWND hwnd) { return reinterpret_cast<QilI*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

const ValueControl* FindValueControl(int id) {
  for (const ValueControl& c : kValueControls)
    if (c.id == id) return &c;
  return nullptr;
}

void SetUpValueControls(HWND hwnd) {
  for (const ValueControl& c : kValueControls) {
    Spinner* sp = SpinnerOf(GetDlgItem(hwnd, c.id));
    if (!sp) continue;
    sp->kind = c.kind;
    sp->minimum = sp->softMinimum = c.minimum;
    sp->maximum = sp->softMaximum = c.maximum;
    sp->step = c.step;
    sp->decimals = c.decimals;
  }
}

void WriteValue(QilI* s, const ValueControl& c, double v) {
  if (c.kind == kSpinnerInteger)
    s->SetInt(static_cast<int>(std::lround(v)), A_SCENE, c.field);
  else
    s->SetDouble(v, A_SCENE, c.field);
}

// Closes the hold its caller opened, so a Begin must come before it.
void Finish(QilI* s, const char* undoName) {
  s->Accept(undoName);
  UpdateAllViews(s, 0);
}

void Reset(QilI* s) {
  // One hold around all six fields lets a single undo bring them all back. The shot's resampling
  // is left as it is.
  s->Begin(QM_BEGIN_TAG);
  s->SetInt(kFactoryAutomatic, A_SCENE, ScnF::FtuneAutomatic);
  s->SetInt(kFactorySpacing, A_SCENE, ScnF::FtuneKeySpacing);
  s->SetDouble(kFactorySize, A_SCENE, ScnF::FtuneTrackerSize);
  s->SetDouble(kFactoryAspect, A_SCENE, ScnF::FtuneTrackerAspect);
  s->SetDouble(kFactorySearch, A_SCENE, ScnF::FtuneUSearch);
  s->SetDouble(kFactorySearch, A_SCENE, ScnF::FtuneVSearch);
  Finish(s, "Set fine-tune to factory");
}

void SavePrefs(QilI* s, HWND hwnd) {
  if (MessageBox(hwnd, "Save fine-tune parameters as future preferences?", "Quillmere",
                 MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return;
  // The unit needs a name: an unnamed temporary would be destroyed at the end of this statement,
  // before the settings are saved.
  WFPStoreUnit unit("Save fine-tuning preferences");
  s->SaveFineTuneSettings();
}

void ChooseResampling(QilI* s, HWND hwnd) {
  // CB_GETCURSEL gives -1 when nothing is chosen, which FineTuneResamplingOf turns into factor 1,
  // filter 0.
  const int item = static_cast<int>(SendDlgItemMessage(hwnd, IDC_FT_RESAMPLING, CB_GETCURSEL, 0, 0));
  int factor = 1, filter = 0;
  FineTuneResamplingOf(item, &factor, &filter);
  // Factor and filter go into one hold, so undo cannot leave a pair that mixes the old and the new
  // choice.
  s->Begin(QM_BEGIN_TAG);
  s->SetInt(factor, A_SHOT, s->activeShot, ShotF::HiRezFactor);
  s->SetInt(filter, A_SHOT, s->activeShot, ShotF::TrackerFilterType);
  Finish(s, "Set supv filtering");
}

// Playback changes the current frame under the tracker: Run only stops it.
void RunPass(QilI* s) {
  // This press returns without a pass; starting one takes another press once playState is back to
  // 0.
  if (s->playState) {
    s->playState = 2;
    return;
  }
  // The job lives on this stack frame, so RunWorkerProgress must not return while the worker still
  // uses it.
  WorkerJob job;
  job.scene = s;
  job.parent = s->mainWindow;
  job.thread = FineTuneWorker;
  job.object = s->activeObject.row;
  // The options are copied into the job, so a later change of the program-wide ones does not reach
  // a running pass.
  job.onlySelected = TheFineTuneOptions().doSelected;
  job.makeGold = TheFineTuneOptions().makeGold;
  RunWorkerProgress(&job);
  // The views skipped the scene while the worker changed it.
  UpdateAllViews(s, 0);
}

void Command(QilI* s, HWND hwnd, WPARAM wParam) {
  FineTuneOptions& opts = TheFineTuneOptions();
  switch (LOWORD(wParam)) {
    case IDOK:
    case IDCANCEL:
      DestroyWindow(hwnd);
      return;
    case IDC_FT_AUTOMATIC:
      s->Begin(QM_BEGIN_TAG);
      // Toggles from the scene's value and not from the button's state, as the button is merely a
      // copy that the refresh rewrites.
      s->SetInt(s->GetInt(A_SCENE, ScnF::FtuneAutomatic) ? 0 : 1, A_SCENE, ScnF::FtuneAutomatic);
      return Finish(s, "Set fine-tune automode");
    case IDC_FT_RESAMPLING:
      // The list also sends notifications for opening, closing and focus; reacting to those would
      // add undo steps without a change.
      if (HIWORD(wParam) == CBN_SELCHANGE) ChooseResampling(s, hwnd);
      return;
    case IDC_FT_ALL:
    case IDC_FT_SELECTED:
      // The two buttons act as a pair on one flag. No hold is opened, since the flag is not scene
      // data.
      opts.doSelected = LOWORD(wParam) == IDC_FT_SELECTED ? 1 : 0;
      break;
    case IDC_FT_GOLDEN:
      opts.makeGold = !opts.makeGold;
      break;
    case IDC_FT_RESET:
      return Reset(s);
    case IDC_FT_GETPREFS:
      s->Begin(QM_BEGIN_TAG);
      s->LoadFineTuneSettings();
      return Finish(s, "Set Fine-tune from prefs");
    case IDC_FT_SETPREFS:
      SavePrefs(s, hwnd);
      break;
    case IDC_FT_RUN:
      RunPass(s);
      return;
    default:
      return;
  }
  UpdateAllViews(s, 0);
}

// A whole edit (a drag, or one click or typed value) is one undo step: each
// change replaces the previous one inside the edit's hold.
void ValueEdit(QilI* s, HWND hwnd, WPARAM wParam) {
  const ValueControl* c = FindValueControl(LOWORD(wParam));
  Spinner* sp = SpinnerOf(GetDlgItem(hwnd, LOWORD(wParam)));
  if (!c || !sp) return;
  // The low word is the control's id; the bits above it are the flags, and one message may carry
  // several, handled in the order below.
  const WPARAM flags = wParam & ~WPARAM{0xFFFF};
  if (flags & SPN_DRAGBEGIN) {
    s->fineTuneEditControl = c->id;
    s->Begin(QM_BEGIN_TAG);
  }
  if (flags & SPN_CHANGED) {
    // Dragging from 8 through 9 to 10 goes back to 8 before each write, so the accepted step leads
    // from 8 straight to 10. A change without a drag start finds no hold and simply opens one.
    if (s->holding) s->Cancel();
    s->Begin(QM_BEGIN_TAG);
    WriteValue(s, *c, sp->value);
  }
  if (flags & SPN_DRAGEND) {
    if (s->holding) s->Accept(c->undoName);
    s->fineTuneEditControl = 0;
  }
  if (flags & SPN_DRAGCANCEL) {
    if (s->holding) s->Cancel();
    s->fineTuneEditControl = 0;
    // The cancel restored the scene, but the spinner still shows the dragged value until it is
    // reloaded.
    RefreshFineTunePanel(s, hwnd);
  }
  UpdateAllViews(s, 0);
}

void Init(QilI* s, HWND hwnd) {
  // Comes first because FineTunePanelProc ignores messages while the window has no scene pointer.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(s));
  AdjustDialogOnOpen(hwnd, kFineTuneTemplate);
  s->fineTunePanel = hwnd;
  SetUpValueControls(hwnd);
  FillResamplingList(hwnd, IDC_FT_RESAMPLING);
  FineTuneOptions& opts = TheFineTuneOptions();
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, IDM_LAUNCH_FINETUNE, 0, 1, hwnd);
  state.GetInt("ftune_do_selected", &opts.doSelected, opts.doSelected);
  state.GetInt("ftune_make_gold", &opts.makeGold, opts.makeGold);
  RECT placed{};
  // An empty or reversed stored width is refused, and the dialog keeps the place it was created
  // with.
  if (state.GetPlacement(&placed) && placed.left < placed.right)
    SetWindowPos(hwnd, nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                 SWP_NOZORDER);
  state.End();
  ShowWindow(hwnd, SW_SHOW);
  CreateDialogToolTips(s, kFineTuneTips, hwnd, 1);
  AddViewWindow(s, hwnd);
  // Runs after the list is filled and the saved options are read: CB_SETCURSEL needs the items to
  // exist, and the option buttons show what was loaded.
  RefreshFineTunePanel(s, hwnd);
  UIEventNotes::Post(kFineTuneTemplate, hwnd, 4);
}

void SaveState(HWND hwnd) {
  VuState state;
  if (!VuCache::SaveWindowState(&TheVuCache, &state, hwnd)) return;
  state.SetInt("ftune_do_selected", TheFineTuneOptions().doSelected);
  state.SetInt("ftune_make_gold", TheFineTuneOptions().makeGold);
  state.End();
}

void Destroy(QilI* s, HWND hwnd) {
  VuCache::CloseWindowState(&TheVuCache, hwnd);
  UIEventNotes::Post(kFineTuneTemplate, hwnd, 5);
  RemoveViewWindow(s, hwnd);
  if (s->fineTunePanel == hwnd) s->fineTunePanel = nullptr;
  // The panel can close in the middle of a drag. Without this the edit's hold would stay open with
  // no control left to end it.
  if (s->fineTuneEditControl) {
    if (s->holding) s->Cancel();
    s->fineTuneEditControl = 0;
  }
  // Messages that arrive after WM_DESTROY, such as WM_NCDESTROY, now find no scene and are
  // ignored.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
}

}  // namespace

FineTuneOptions& TheFineTuneOptions() {
  static FineTuneOptions options;
  return options;
}

int FineTuneResamplingItem(int factor, int filter) {
  // Inverse of FineTuneResamplingOf: factor 8 with filter 2 gives item 7. A pair the list does not
  // offer shows as item 0.
  if (factor == 8) return filter >= 0 && filter < 4 ? filter + 5 : 0;
  if (factor == 4) return filter >= 0 && filter < 4 ? filter + 1 : 0;
  return 0;
}

void FineTuneResamplingOf(int item, int* factor, int* filter) {
  *factor = 1;
  *filter = 0;
  if (item >= 1 && item <= 4) {
    *factor = 4;
    *filter = item - 1;
  } else if (item >= 5 && item < kResamplingItems) {
    *factor = 8;
    *filter = item - 5;
  }
}

void RefreshFineTunePanel(QilI* s, HWND hwnd) {
  if (!hwnd) return;
  const FineTuneOptions& opts = TheFineTuneOptions();
  CheckDlgButton(hwnd, IDC_FT_ALL, opts.doSelected ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(hwnd, IDC_FT_SELECTED, opts.doSelected ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hwnd, IDC_FT_AUTOMATIC, s->GetInt(A_SCENE, ScnF::FtuneAutomatic) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hwnd, IDC_FT_GOLDEN, opts.makeGold ? BST_CHECKED : BST_UNCHECKED);
  const int item = FineTuneResamplingItem(s->GetInt(A_SHOT, s->activeShot, ShotF::HiRezFactor),
                                          s->GetInt(A_SHOT, s->activeShot, ShotF::TrackerFilterType));
  // CB_SETCURSEL sends no CBN_SELCHANGE, so a refresh does not come back through ChooseResampling
  // as a new undo step.
  SendDlgItemMessage(hwnd, IDC_FT_RESAMPLING, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
  for (const ValueControl& c : kValueControls) {
    Spinner* sp = SpinnerOf(GetDlgItem(hwnd, c.id));
    if (!sp) continue;
    const double v = c.kind == kSpinnerInteger ? s->GetInt(A_SCENE, c.field) : s->GetDouble(A_SCENE, c.field);
    SpinnerSetValue(sp, v);
  }
}

void FineTuneWorker(WorkerJob* job) {
  QilI* s = job->scene;
  // Set before the first change, so that the views stay off the scene while this thread alters it.
  s->viewSuspended = 1;
  // With a hold already open, the pass adds its changes to it and leaves accepting or cancelling
  // to whoever opened it.
  const bool opened = s->holding == 0;
  if (opened) s->Begin(QM_BEGIN_TAG);
  FineTuneTrackers(s, job->object, job->onlySelected, job->makeGold, &job->progress, &job->cancel);
  // Read once, so that the undo outcome and the result reported below agree even if the flag is
  // set in between.
  const bool cancelled = job->cancel != 0;
  if (opened) {
    if (cancelled)
      s->Cancel();
    else
      s->Accept("Fine Tune");
  }
  // Must precede WorkerJobDone. After that call the waiting side may go on and its job may be
  // gone, so neither is touched again here.
  s->viewSuspended = 0;
  WorkerJobDone(job, cancelled ? 0 : 1);
}

INT_PTR FineTunePanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    Init(reinterpret_cast<QilI*>(lParam), hwnd);
    return 1;
  }
  QilI* s = SceneOf(hwnd);
  if (!s) return 0;
  INT_PTR painted = 0;
  if (HandlePrefColourMessage(hwnd, msg, wParam, &painted)) return painted;
  switch (msg) {
    case WM_COMMAND:
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 1);
      Command(s, hwnd, wParam);
      UIEventNotes::Post(static_cast<int>(wParam), hwnd, 2);
      return 1;
    case WMU_SPINNERNOTIFY:
      ValueEdit(s, hwnd, wParam);
      return 1;
    case WMU_PANELREFRESH:
      // A refresh message with bit 0 set is consumed without reloading the controls.
      if (wParam & 1) return 1;
      RefreshFineTunePanel(s, hwnd);
      return 1;
    case WMU_SAVEVIEWSTATE:
      SaveState(hwnd);
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 1;
    case WM_DESTROY:
      Destroy(s, hwnd);
      return 0;
    default:
      return 0;
  }
}

void ToggleFineTunePanel(QilI* s) {
  if (s->fineTunePanel) {
    // SendMessage returns after the window is destroyed, and Destroy has emptied the slot by then,
    // so the next toggle opens a new panel.
    SendMessage(s->fineTunePanel, WM_CLOSE, 0, 0);
    return;
  }
  CreateDialogParam(AppInstance, kFineTuneTemplate, s->mainWindow, FineTunePanelProc, reinterpret_cast<LPARAM>(s));
}
