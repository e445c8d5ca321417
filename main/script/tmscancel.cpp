/*
 * Runs a script function on a second thread while a modal progress window keeps answering, and
 * gives the script an object to steer that window. RunCancellableCall publishes the object as the
 * global "Cancellable" and blocks in the dialog; WM_INITDIALOG starts the worker, which stores its
 * result in the object and then sends IDOK to end the dialog. Cancel just sets
 * interp->cancelRequested, and the window stays until the function returns. Timer changes and
 * foreground calls reach the window's thread as kCancellableRequest messages.
 */
#include "script/tmscancel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/values.h"
#include "ui/dlgowner.h"
#include "ui/uieventnotes.h"

namespace {

constexpr int kMessageText = 1298, kProgressBar = 1326;
constexpr UINT kHalfLifeTimer = 74;
// wParam 0: run the foreground call; 1: start the half-life timer; 2: stop it.
constexpr UINT kCancellableRequest = 3869;
constexpr WPARAM kRunHere = 3;  // a request of the dialog's own: the call on this thread
constexpr unsigned kScriptThreadStackBytes = 8u << 20;
const char kNoMember[] = "Call, but not a function, or no member functions";

double MonotonicSeconds() { return static_cast<double>(MonotonicTicks()) * SecondsPerTick(); }
// startTime and Elapsed both read this clock, so changing it while an object is alive would
// subtract times of two different clocks.
double (*gClock)() = MonotonicSeconds;

// Calls the function the first argument names with the others; the first
// is taken out of the list (and released unless the function takes nodes).
// The result is held.
TmsRef* CallNamed(Tamsel* interp, Tab<TmsRef*>& args, int line) {
  if (!args.Count() || !args[0]) return nullptr;
  // For the arguments ("Load", 3) this calls Load with (3). The name is copied out first, because
  // the argument that held it may be released before the call.
  Str name;
  args[0]->ToStr(name);
  TmsRef* function = interp->GetGlobal(name);
  TmsRef* first = args[0];
  args.RemoveAt(0);
  if (!function->TakesNodeArgs()) first->Release();
  TmsRef* r = function->Call(name, args, line);
  return r ? r->AddRef() : nullptr;
}

// The result goes back through the object's field, which the waiting ForegroundCall reads once its
// SendMessage has returned.
void RunForeground(QilCancellableThing* op) {
  if (op->foregroundArguments) op->foregroundResult = CallNamed(op->interp, *op->foregroundArguments, op->foregroundLine);
}

void CancellableWorker(void* arg) {
  auto* op = static_cast<QilCancellableThing*>(arg);
  // The result must be stored before IDOK is sent, since that message ends the dialog and
  // RunCancellableCall then takes op->result.
  op->result = CallNamed(op->interp, *op->arguments, op->callLine);
  // The worker reaches the window only through sends, which run on the
  // main thread.
  SendMessage(op->hCancellable, WM_COMMAND, IDOK, 0);
}

// Minimising the progress window takes the main window down with it; shown
// again, the main window comes back too.
void FollowMinimise(Tamsel* interp, bool restored) {
  HWND main = interp->scene ? interp->scene->mainWindow : nullptr;
  if (!main || !IsWindow(main)) return;
  // Restoring just a minimised window matters: SW_RESTORE would take a maximised one back to its
  // normal size.
  if (!restored) ShowWindow(main, SW_MINIMIZE);
  else if (IsIconic(main)) ShowWindow(main, SW_RESTORE);
}

INT_PTR CancellableDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has stored the pointer, so messages that can arrive earlier have to
  // test op.
  auto* op = reinterpret_cast<QilCancellableThing*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
  INT_PTR painted = 0;
  if (HandlePrefColourMessage(dialog, msg, wParam, &painted)) return painted;
  switch (msg) {
    case WM_INITDIALOG:
      op = reinterpret_cast<QilCancellableThing*>(lParam);
      SetWindowLongPtr(dialog, GWLP_USERDATA, lParam);
      op->hCancellable = dialog;
      if (!op->message.IsEmpty()) SetDlgItemText(dialog, kMessageText, op->message);
      if (!op->title.IsEmpty()) SetWindowText(dialog, op->title);
      {
        HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
        op->previousCursor = SetCursor(wait ? wait : LoadCursor(nullptr, IDC_ARROW));
      }
      // Scripts recurse: the stack threads had by default before theirs
      // were made smaller. Without a thread to be had the function runs
      // here, its window shown but its Cancel unheard, rather than never.
      if (_beginthread(CancellableWorker, kScriptThreadStackBytes, op, "a cancellable script call") ==
          static_cast<uintptr_t>(-1)) {
        DebugLog("No thread could be started for a cancellable call: it runs without its Cancel.\n");
        // Posted, not called directly, so that WM_INITDIALOG can return first; the call would
        // otherwise hold up the dialog before it is shown.
        PostMessage(dialog, kCancellableRequest, kRunHere, 0);
      }
      UIEventNotes::Post(kCancellableDialog, dialog, 4);
      return TRUE;
    case WM_COMMAND:
      if (!op) return FALSE;
      if (LOWORD(wParam) == IDOK) {
        EndDialog(dialog, 0);
      } else if (LOWORD(wParam) == IDCANCEL) {
        // Cancelling is cooperative: the window stays until the function
        // returns.
        op->interp->cancelRequested = 1;
        SetWindowText(dialog, "Stopping");
      }
      return TRUE;
    case WM_TIMER:
      // A half life of 0 leaves the bar where it stands.
      if (op && wParam == kHalfLifeTimer && op->halfLife > 0) {
        op->barPosition = HalfLifePercent(op->Elapsed(), op->halfLife);
        SendDlgItemMessage(dialog, kProgressBar, PBM_SETPOS, static_cast<WPARAM>(op->barPosition), 0);
      }
      return TRUE;
    case WM_QUERYOPEN:  // the layer's minimise notice: wParam 0 down, 1 back
      if (op) FollowMinimise(op->interp, wParam != 0);
      return FALSE;
    case kCancellableRequest:
      if (!op) return TRUE;
      if (wParam == 0) {
        RunForeground(op);
      } else if (wParam == kRunHere) {
        CancellableWorker(op);
      } else if (wParam == 1) {
        SetTimer(dialog, kHalfLifeTimer, 250, nullptr);
        op->timerOn = 1;
      } else {
        // Clearing halfLife as well makes a timer message that is already queued do nothing.
        if (op->timerOn) KillTimer(dialog, kHalfLifeTimer);
        op->timerOn = 0;
        op->halfLife = 0;
      }
      return TRUE;
    case WM_DESTROY:
      if (!op) return FALSE;
      if (op->timerOn) KillTimer(dialog, kHalfLifeTimer);
      op->timerOn = 0;
      // A request to cancel belongs to this call alone; left set, it would still be seen by script
      // code that runs afterwards.
      op->interp->cancelRequested = 0;
      UIEventNotes::Post(kCancellableDialog, dialog, 5);
      SetCursor(op->previousCursor);
      // A script may keep the object after the window has gone. With the handle null, SetMessage
      // and SetAttr just store their values, ForegroundCall runs directly, and the destructor's
      // assertion holds.
      op->hCancellable = nullptr;
      return TRUE;
    default:
      return FALSE;
  }
}

// Hands a held result to a caller, which takes no reference.
TmsRef* Unheld(TmsRef* r) {
  // Lowers the count without Release, which could free the result just as it is being returned. A
  // result that nobody else holds reaches the caller with a count of 0.
  if (r) --r->refCount;
  return r;
}

}  // namespace

int HalfLifePercent(double elapsed, double halfLife) {
  // Written as a negation so that a NaN gives 0 too. With a half life of 10 seconds the bar stands
  // at 50 after 10 seconds and at 75 after 20.
  if (!(halfLife > 0)) return 0;
  return static_cast<int>((1 - std::pow(2.0, -elapsed / halfLife)) * 100);
}

void SetCancellableClock(double (*seconds)()) { gClock = seconds ? seconds : MonotonicSeconds; }
double CancellableClockSeconds() { return gClock(); }

// `arguments` is borrowed, not copied: the caller's table must last until the worker is done, and
// CallNamed takes the first entry out of it.
QilCancellableThing::QilCancellableThing(Tamsel* interp, Tab<TmsRef*>* arguments, int line)
    : TmsRef(interp, line), startTime(gClock()), arguments(arguments), callLine(line) {}

QilCancellableThing::~QilCancellableThing() {
  QM_ASSERT(!hCancellable);
  for (TmsRef* held : {savedGlobal, result, foregroundResult})
    if (held) held->Release();
}

// The copy gets the texts, the percentage and the start time, but no window, arguments, result or
// half life.
TmsRef* QilCancellableThing::Clone() {
  auto* copy = new QilCancellableThing(interp, nullptr, line);
  copy->percent = percent;
  copy->startTime = startTime;
  copy->message = message;
  copy->title = title;
  return copy;
}

double QilCancellableThing::Compare(TmsRef* other) { return other == this ? 0 : other < this ? -1 : 1; }

void QilCancellableThing::Describe(char* buf) { std::snprintf(buf, 256, "QilCancellable %p", static_cast<void*>(this)); }

double QilCancellableThing::Elapsed() const { return gClock() - startTime; }

void QilCancellableThing::SetMessage(const char* text) {
  // Stored before the window is tested, so a message set earlier is still shown: WM_INITDIALOG
  // picks it up.
  message.Set(text);
  if (hCancellable) SendDlgItemMessage(hCancellable, kMessageText, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(message.Text()));
}

TmsRef* QilCancellableThing::GetAttr(const char* name, int at) {
  if (!std::strcmp(name, "message")) return NewStringThing(interp, message, at);
  if (!std::strcmp(name, "title")) return NewStringThing(interp, title, at);
  if (!std::strcmp(name, "percent")) return NewDoubleThing(interp, at, percent);
  if (!std::strcmp(name, "pleaseCancel")) return NewDoubleThing(interp, at, interp ? interp->cancelRequested : 0);
  if (!std::strcmp(name, "elapsed")) return NewDoubleThing(interp, at, Elapsed());
  return nullptr;
}

// Returns 1 when the attribute was set, and 0 for a null value or an unknown name; "elapsed" can
// be read but not set.
int QilCancellableThing::SetAttr(const char* name, TmsRef* value, TmsRef*) {
  if (!value) return 0;
  if (!std::strcmp(name, "message")) {
    Str text;
    value->ToStr(text);
    SetMessage(text);
  } else if (!std::strcmp(name, "percent")) {
    // While a half life is running, the next timer tick moves the bar away from this value again.
    percent = TmsToInt(value->ToDouble());
    barPosition = static_cast<int>(percent);
    if (hCancellable) SendDlgItemMessage(hCancellable, kProgressBar, PBM_SETPOS, static_cast<WPARAM>(barPosition), 0);
  } else if (!std::strcmp(name, "pleaseCancel")) {
    if (interp) interp->cancelRequested = TmsToInt(value->ToDouble());
  } else if (!std::strcmp(name, "title")) {
    value->ToStr(title);
    if (hCancellable) SendMessage(hCancellable, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.Text()));
  } else {
    return 0;
  }
  return 1;
}

TmsRef* QilCancellableThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (!std::strcmp(name, "HalfLife") && args.Count() && args[0]) {
    const double seconds = args[0]->ToDouble();
    // Set before the message goes out, because the timer it starts works from this field. Negative
    // numbers and NaN become 0.
    halfLife = seconds > 0 ? seconds : 0;
    if (hCancellable) SendMessage(hCancellable, kCancellableRequest, seconds > 0 ? 1 : 2, 0);
    return nullptr;
  }
  if (!std::strcmp(name, "ForegroundCall") && args.Count() && args[0]) {
    // The function called may itself use ForegroundCall on this object while the outer call is
    // still waiting. Saving the three fields and putting them back lets such calls nest.
    Tab<TmsRef*>* savedArguments = foregroundArguments;
    TmsRef* savedResult = foregroundResult;
    const int savedLine = foregroundLine;
    // Our own holds on the arguments: the call takes the name out.
    Tab<TmsRef*> own;
    for (int i = 0; i < args.Count(); ++i) own.Add(args[i] ? args[i]->AddRef() : nullptr);
    foregroundArguments = &own;
    foregroundResult = nullptr;
    foregroundLine = at;
    // On the main thread while this one waits; a copy without a window runs
    // it here.
    if (hCancellable) SendMessage(hCancellable, kCancellableRequest, 0, 0);
    else RunForeground(this);
    TmsRef* r = foregroundResult;
    foregroundArguments = savedArguments;
    foregroundResult = savedResult;
    foregroundLine = savedLine;
    // CallNamed has already dealt with the name: of three arguments held above, two are left to
    // release here.
    for (int i = 0; i < own.Count(); ++i)
      if (own[i]) own[i]->Release();
    return Unheld(r);
  }
  Tamsel::ExecError(interp, kNoMember, at);
  return nullptr;
}

TmsRef* RunCancellableCall(Tamsel* interp, Tab<TmsRef*>& arguments, int line) {
  if (!arguments.Count() || !arguments[0]) {
    Tamsel::ExecError(interp, kNoMember, line);
    return nullptr;
  }
  auto* op = new QilCancellableThing(interp, &arguments, line);
  // This hold keeps the object alive until its result has been read, even if the script assigns
  // something else to "Cancellable" in the meantime.
  op->AddRef();
  interp->cancelRequested = 0;
  TmsRef* global = interp->GetGlobal("Cancellable");
  TmsRef* before = global->Evaluate();
  // Held before the global is overwritten, since the assignment may drop the last other reference
  // to the old value.
  op->savedGlobal = before ? before->AddRef() : nullptr;
  global->Assign(op);
  // Blocks until the worker's IDOK, which is why passing the address of `arguments` and the bare
  // op pointer works. On another thread the dialog gets no owner.
  DialogBoxParam(AppInstance, kCancellableDialog, IsMainThread() ? GetDialogOwner() : nullptr, CancellableDlgProc,
                 reinterpret_cast<LPARAM>(op));
  // Puts the earlier value back, so that after a nested call the outer function finds its own
  // object under this name again.
  global->Assign(op->savedGlobal);
  if (op->savedGlobal) op->savedGlobal->Release();
  op->savedGlobal = nullptr;
  TmsRef* r = op->result;
  // Cleared so that the destructor, which may run in the Release below, does not also release the
  // result being returned.
  op->result = nullptr;
  op->Release();
  return Unheld(r);
}
