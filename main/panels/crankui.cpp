// The solver dialog and the solver thread.
#include "panels/crankui.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/dlganchor.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/threadstart.h"
#include "panels/prefsapply.h"
#include "panels/solview.h"
#include "phase/solvescene.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/kernel.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "script/prefscript.h"
#include "script/scripthooks.h"
#include "solver/elapsed.h"
#include "solver/solverlog.h"
#include "ui/actions.h"
#include "core/cliptext.h"
#include "ui/panels/translate.h"
#include "ui/panels/tooltip.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"
#include "ui/panels/winproc.h"

namespace {

constexpr int kColourBackground = 88, kColourText = 89;
constexpr int kColourProgressBar = 261, kColourProgressBack = 262;
constexpr UINT kElapsedTimer = 0;
// Colour messages the progress bar accepts and ignores.
constexpr UINT kMsgProgressColour1 = 1034, kMsgProgressColour2 = 1033;
constexpr UINT kMsgMinimisedOrRestored = 0x13;  // w: 0 minimised, 1 restored
constexpr double kSelfMinimiseSeconds = 4;

// Notes of the command listener.
enum : int { kNoteCommandStart = 1, kNoteCommandDone = 2, kNoteDialogOpened = 4,
             kNoteDialogClosed = 5, kNoteSolveFinished = 14 };
// The solver's room is the one showing the Solver panel, wherever its tab
// stands.
constexpr int kSolverPanel = 4;
RoomOfPanelFn gRoomOfPanel = nullptr;
constexpr int kActionFillAll = 30054;

NamedToolTip TipOk("crankui_ok", "Accepts the solve and closes this dialog box.");
NamedToolTip TipCancel("crankui_cancel",
                       "If solving, stops the solve at the next available time, and leaves this "
                       "dialog open. If the solve is already stopped, Undo's this solve and closes "
                       "the dialog.");
NamedToolTip TipCopy("crankui_copy",
                     "Copies the contents of the message window onto the clipboard. During the "
                     "solve, shows the HH:MM:SS elapsed time taken so far by the solve. ");

// The dialog's process-wide state: one solver dialog is open at a time.
struct DialogState {
  uint64_t startTicks = 0;
  // Undo entries counted right after the solve was accepted, so the solve's own entry is the
  // topmost of them; UndoSolve depends on that.
  int undoDepthAtEnd = 0;
  Str copyLabel;
  // The length 5 is repeated where the table is captured and applied, so a control added here
  // needs both of those calls changed.
  DlgAnchor anchors[5] = {{IDOK, 0xf, 0, 0, 0, 0, 0, 0, 0},
                          {IDCANCEL, 0xf, 0, 0, 0, 0, 0, 0, 0},
                          {kSolverOutputList, 3, 0, 0, 0, 0, 0, 0, 0},
                          {kSolverCopyButton, 5, 0, 0, 0, 0, 0, 0, 0},
                          {kSolverProgressBar, 7, 0, 0, 0, 0, 0, 0, 0}};
  HBRUSH background = nullptr;
} State;

// Null until InitDialog has stored the scene, which is how SolverDialogProc turns away messages
// that arrive before WM_INITDIALOG.
QilI* SceneOf(HWND dialog) { return reinterpret_cast<QilI*>(GetWindowLongPtr(dialog, GWLP_USERDATA)); }

double SecondsSinceOpen() {
  return static_cast<double>(MonotonicTicks() - State.startTicks) * SecondsPerTick();
}

int UndoDepth(QilI* qi) { return qi->undoable.Count(); }


// The dialog reopens where the user last left it (window kind 1160, instance
// 0); the placement itself is kept by the view cache on save.
void RestorePlacement(HWND dialog) {
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, kSolverWindowKind, 0, 1, dialog);
  RECT place{};
  // An empty or inverted rectangle, such as left 0 and right 0, leaves the dialog at its default
  // position. Only the corner is used, since SWP_NOSIZE keeps the template's size.
  const bool placed = state.GetPlacement(&place) && place.left < place.right;
  state.End();
  if (placed) SetWindowPos(dialog, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void InitDialog(HWND dialog, QilI* qi) {
  SetWindowLongPtr(dialog, GWLP_USERDATA, reinterpret_cast<intptr_t>(qi));
  // Has to be set before the thread starts, because SolveThreadMain sends its result to this
  // handle.
  qi->solverDialog = dialog;
  CaptureAnchors(State.anchors, 5, dialog);
  HWND bar = GetDlgItem(dialog, kSolverProgressBar);
  SendMessage(bar, kMsgProgressColour1, 0, PrefColor(kColourProgressBar));
  SendMessage(bar, kMsgProgressColour2, 0, PrefColor(kColourProgressBack));
  SetToolTipFromTable(GetDlgItem(dialog, IDOK), &TipOk);
  SetToolTipFromTable(GetDlgItem(dialog, IDCANCEL), &TipCancel);
  SetToolTipFromTable(GetDlgItem(dialog, kSolverCopyButton), &TipCopy);
  RestorePlacement(dialog);
  EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
  char label[64] = {};
  GetDlgItemText(dialog, kSolverCopyButton, label, sizeof label);
  State.copyLabel.Set(label);
  {
    // The solver thread reads the flush time from its first line on.
    std::lock_guard<std::recursive_mutex> hold(qi->outputMutex);
    qi->lastFlushTime = State.startTicks = MonotonicTicks();
  }
  // A solve from any starter is timed for the done sound; a starter that
  // began the timer earlier keeps its start.
  CompletionSoundTimer(0);
  if (!StartThread("the solve", [qi] { SolveThreadMain(qi); })) {
    // Nothing was solved: the dialog ends unanswered, and the change it
    // opened is cancelled, leaving the scene as it was.
    MessageBox(dialog, ThreadRefusalText("the solve", errno).c_str(), "Solver", MB_OK | MB_ICONERROR);
    // solving is still 1 at this point, and that, not the answer 0, makes RunSolveDialog cancel
    // the undo hold.
    EndDialog(dialog, 0);
    return;
  }
  UIEventNotes::Post(kSolverDialog, dialog, kNoteDialogOpened);
  SetTimer(dialog, kElapsedTimer, 1000, nullptr);
}

void OnTimer(HWND dialog, QilI* qi) {
  const double elapsed = SecondsSinceOpen();
  // The guard keeps a tick from writing the time over the Copy label once OnSolveFinished has
  // restored it.
  if (qi->solving) {
    Str text;
    FormatDialogElapsed(elapsed, &text);
    SetDlgItemText(dialog, kSolverCopyButton, text.Text());
  }
  // With the main window minimised, ticks at about 1, 2 and 3 seconds minimise the dialog; from 4
  // seconds on the test fails and a restored dialog is left alone.
  if (IsIconic(qi->mainWindow) && !IsIconic(dialog) && elapsed < kSelfMinimiseSeconds)
    ShowWindow(dialog, SW_MINIMIZE);
}

// Runs on the main thread while the solver thread waits in SendMessage. Failed and stopped solves
// take the same path as good ones: their changes are accepted too, and the dialog stays open for
// OK or Cancel. The automatic close is posted rather than sent, so this handler finishes first,
// and it goes through IDOK, which makes RunSolveDialog run the post-solve script as for a click.
void OnSolveFinished(HWND dialog, QilI* qi, int result) {
  ShowWindow(GetDlgItem(dialog, kSolverProgressBar), SW_HIDE);
  if (result == 0) {
    SetWindowText(dialog, "Cancelled");
    SolverLogAppend(qi, "Cancelled or failed solving.");
  }
  // Closes the hold RunSolveDialog opened. The depth must be read after this, or it would miss the
  // solve's entry and UndoSolve would undo one step too many.
  qi->Accept("3-D solver");
  State.undoDepthAtEnd = UndoDepth(qi);
  KillTimer(dialog, kElapsedTimer);
  SolverLogFlush(qi);
  // From here OK and the close box end the dialog and Cancel undoes the solve; before, they were
  // ignored or only asked for a stop.
  qi->solving = 0;
  SetDlgItemText(dialog, kSolverCopyButton, State.copyLabel.Text());
  UpdateAllViews(qi, 0);
  EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
  if (IsIconic(dialog) || IsIconic(qi->mainWindow)) ShowWindow(qi->mainWindow, SW_RESTORE);
  if (!IsWindowVisible(dialog)) ShowWindow(dialog, SW_SHOW);
  SetFocus(GetDlgItem(dialog, IDOK));
  CompletionSoundTimer(1);  // the done sound after a long enough solve
  UIEventNotes::Post(kSolverDialog, dialog, kNoteSolveFinished);
  // An open Solver Output view keeps the text, so the dialog may go.
  if (result == 1 && PrefInt(kPrefAutoCloseSolver) && HasSolverOutputView(qi))
    PostMessage(dialog, WM_COMMAND, IDOK, 0);
}

// Cancel after the solve: undoes what was done after the solve ended, then
// the solve itself.
void UndoSolve(HWND dialog, QilI* qi) {
  while (UndoDepth(qi) > State.undoDepthAtEnd) qi->Undo(0);
  // Suppose 8 entries were recorded at the end and 10 exist now: the loop undoes two, leaving the
  // solve on top, and this call undoes the solve.
  qi->Undo(0);
  SyncActiveObject(qi);
  UpdateAllViews(qi, 0);
  EndDialog(dialog, 0);
}

void OnCommand(HWND dialog, QilI* qi, int id, LPARAM lParam) {
  UIEventNotes::Post(id, dialog, kNoteCommandStart);
  switch (id) {
    case IDOK:
      if (!qi->solving) EndDialog(dialog, 1);
      break;
    case IDCANCEL:
      // Cancel during a solve only sets the stop request; the dialog waits for kCmdSolveFinished,
      // after which a second Cancel undoes what was solved.
      if (qi->solving)
        qi->solveStop = 2;
      else
        UndoSolve(dialog, qi);
      break;
    case kCmdSolveFinished:
      OnSolveFinished(dialog, qi, static_cast<int>(lParam));
      break;
    case kSolverCopyButton:
      CopyListToClipboard(GetDlgItem(dialog, kSolverOutputList));
      break;
    default:
      break;
  }
  UIEventNotes::Post(id, dialog, kNoteCommandDone);
}

void OnDestroy(HWND dialog, QilI* qi) {
  KillTimer(dialog, kElapsedTimer);
  VuCache::CloseWindowState(&TheVuCache, dialog);
  UIEventNotes::Post(kSolverDialog, dialog, kNoteDialogClosed);
  // Frees lines that were queued but never moved to the list, and clears the handle under the same
  // lock, so whoever holds the mutex sees queue and handle change together.
  std::lock_guard<std::recursive_mutex> hold(qi->outputMutex);
  for (char* line : qi->pendingLines) std::free(line);
  qi->pendingLines.Clear();
  qi->solverDialog = nullptr;
}

}  // namespace

void MovePendingSolverLines(HWND list, QilI* qi) {
  Tab<char*> lines;
  std::lock_guard<std::recursive_mutex> hold(qi->outputMutex);
  SolverLogTakePending(qi, &lines);
  int last = -1;
  for (char* line : lines) {
    // Counted again for each line, as lines of the same batch change it. With "A" and "10%"
    // listed, pending "\r20%" and "\r30%" each delete the last entry, leaving "A" and "30%".
    const int count = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    // A progress line replaces the one before it.
    const bool replaces = line[0] == '\r' && count > 0;
    if (replaces) SendMessage(list, LB_DELETESTRING, count - 1, 0);
    last = static_cast<int>(
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(replaces ? line + 1 : line)));
    std::free(line);
  }
  // A failed LB_ADDSTRING returns a negative value, and an empty batch leaves -1; neither moves
  // the selection.
  if (last >= 0) SendMessage(list, LB_SETCURSEL, last, 0);
}

void FormatDialogElapsed(double seconds, Str* out) {
  double h, m, s;
  SplitElapsed(seconds, &h, &m, &s);
  // The zero-decimal format rounds, so 59.7 seconds would print as 60 without the floor. 3725.9
  // seconds gives 01:02:05.
  out->Printf("%02.0lf:%02.0lf:%02.0f", h, m, std::floor(s));
}

void PostSolveScriptName(Str* out) {
  out->Empty();
  if (!TheWFPrefs) return;
  for (int source : {WFSRC_USER, WFSRC_FACILITY}) {
    WFPrefs prefs(source);
    prefs.GetString(out, kPrefPostSolveScript);
    if (!out->IsEmpty()) return;
  }
}

void SolveThreadMain(QilI* qi) {
  const int result = SolveScene(qi);
  // Blocks until OnSolveFinished has returned; the thread touches nothing of the scene afterwards,
  // which lets the dialog close and the user edit.
  SendMessage(qi->solverDialog, WM_COMMAND, kCmdSolveFinished, result);
}

INT_PTR SolverDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  QilI* qi = msg == WM_INITDIALOG ? reinterpret_cast<QilI*>(lParam) : SceneOf(dialog);
  if (!qi) return FALSE;
  switch (msg) {
    case WM_INITDIALOG:
      InitDialog(dialog, qi);
      return TRUE;
    case WM_TIMER:
      OnTimer(dialog, qi);
      return TRUE;
    case WM_SIZE:
      if (IsIconic(dialog)) {
        ShowWindow(qi->mainWindow, SW_MINIMIZE);
      } else {
        ApplyAnchors(State.anchors, 5, dialog);
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      }
      return TRUE;
    case kMsgMinimisedOrRestored:
      ShowWindow(qi->mainWindow, wParam == 0 ? SW_MINIMIZE : SW_RESTORE);
      return TRUE;
    case WM_CLOSE:
      // After the solve the close box answers 1 and so keeps the result, unlike Cancel, which
      // undoes it.
      if (qi->solving)
        qi->solveStop = 2;
      else
        EndDialog(dialog, 1);
      return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX: {
      if (!State.background) State.background = CreateSolidBrush(PrefColor(kColourBackground));
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, PrefColor(kColourText));
      SetBkColor(dc, PrefColor(kColourBackground));
      // Colour messages are among the few whose result a dialog procedure returns directly, so the
      // brush itself is the return value, not TRUE.
      return reinterpret_cast<INT_PTR>(State.background);
    }
    case WM_COMMAND:
      OnCommand(dialog, qi, LOWORD(wParam), lParam);
      return TRUE;
    case kMsgSolverLogFlush:
      MovePendingSolverLines(GetDlgItem(dialog, kSolverOutputList), qi);
      return TRUE;
    case kMsgSaveSolverState: {
      VuState state;
      VuCache::SaveWindowState(&TheVuCache, &state, dialog);
      state.End();
      return TRUE;
    }
    case WM_DESTROY:
      OnDestroy(dialog, qi);
      return TRUE;
    default:
      return FALSE;
  }
}

void InstallSolverRoomLookup(RoomOfPanelFn lookup) { gRoomOfPanel = lookup; }

void RunSolveDialog(QilI* qi, int autoRun, int keepRoom) {
  const bool switchRooms = PrefInt(kPrefSwitchSolve) != 0;
  // The room changes before Begin, so the switch stays outside the solve's undo unit.
  if (!keepRoom && switchRooms && qi->mainWindow && gRoomOfPanel) {
    const int room = gRoomOfPanel(qi, kSolverPanel);
    if (room >= 0 && room != qi->roomIndex) SendMessage(qi->mainWindow, WMU_CHANGEROOM, room, 0);
  }
  qi->Begin(QM_BEGIN_TAG);
  // Cleared inside the hold, so undoing the solve also brings back the previous output.
  qi->SetString("", A_SCENE, ScnF::SolverOutput);
  qi->solverDialog = nullptr;
  qi->solveAutoRun = autoRun;
  qi->solveStop = 0;
  // Set before the dialog runs, because InitDialog already starts the solver thread. Within the
  // dialog only OnSolveFinished clears it, so finding it still 1 afterwards means no solve ended.
  qi->solving = 1;
  const INT_PTR answer =
      DialogBoxParam(AppInstance, kSolverDialog, qi->mainWindow, SolverDialogProc, reinterpret_cast<LPARAM>(qi));
  if (qi->solving) {
    // The dialog never ran (no display, no template): nothing was solved.
    qi->solving = 0;
    qi->Cancel();
    return;
  }
  UpdateAllViews(qi, 0);
  ScrollSolverOutputsToEnd(qi);
  // The answer, not the solve's result, decides: a failed solve the user accepts with OK or the
  // close box runs the script as well.
  if (answer == 1) {
    UpdateAllViews(qi, 0);
    Str script;
    PostSolveScriptName(&script);
    RunScriptText(qi, script.Text());
  }
  if (switchRooms) DoAction(qi, kActionFillAll, 0);
  UpdateAllViews(qi, 0);
}

