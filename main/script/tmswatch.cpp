/*
 * Lets the user stop a long script from a modeless window while the interpreter keeps running on
 * the same thread. The constructor registers the watch with the interpreter, whose loop passes
 * then lead to Check. Check opens the window, pumps its events and turns a Cancel into a run-time
 * error. The dialog procedure merely sets a flag, so the window is destroyed from Check or the
 * destructor, not from inside its own message.
 */
#include "script/tmswatch.h"

#include <cstdio>

#include "core/base/globals.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "script/tamsel.h"
#include "script/tmscancel.h"

namespace {

constexpr int kMessageText = 1298;
constexpr double kServeSeconds = 0.05;
const char kCancelled[] = "Script cancelled from its progress window";

INT_PTR WatchDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has stored the pointer, as messages can arrive before it.
  auto* watch = reinterpret_cast<ScriptWatch*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtr(dialog, GWLP_USERDATA, lParam);
      return TRUE;
    case WM_COMMAND:
      if (watch && LOWORD(wParam) == IDCANCEL) {
        watch->Cancel();
        SetWindowText(dialog, "Stopping");
      }
      return TRUE;
    case WM_CLOSE:
      if (watch) watch->Cancel();
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

ScriptWatch::ScriptWatch(Tamsel* interp, const char* name) : interp(interp), start(CancellableClockSeconds()) {
  std::snprintf(title, sizeof title, "Running %s", name && *name ? name : "script");
  interp->watch = this;
  interp->watchCountdown = kScriptWatchPasses;
}

ScriptWatch::~ScriptWatch() {
  Close();
  if (interp->watch == this) interp->watch = nullptr;
}

void ScriptWatch::Show() {
  owner = interp->scene && interp->scene->mainWindow && IsWindow(interp->scene->mainWindow)
              ? interp->scene->mainWindow
              : nullptr;
  window = CreateDialogParam(AppInstance, kCancellableDialog, owner, WatchDlgProc, reinterpret_cast<LPARAM>(this));
  if (!window) return;
  SetWindowText(window, title);
  SetDlgItemText(window, kMessageText, "The script is still running. Cancel stops it where it is.");
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(window, SW_SHOW);
  CallDialogDriveHook(window, kCancellableDialog);
}

void ScriptWatch::Close() {
  if (!window) return;
  // The owner is enabled before the window goes; otherwise Windows could not activate it and would
  // bring another program's window forward.
  if (owner && IsWindow(owner)) EnableWindow(owner, TRUE);
  DestroyWindow(window);
  window = nullptr;
}

bool ScriptWatch::Check(int line) {
  interp->watchCountdown = kScriptWatchPasses;
  if (!IsMainThread()) return false;
  const double now = CancellableClockSeconds();
  if (!window && !cancelled && now - start >= kScriptWatchSeconds) Show();
  // After serving at 2.00 s, a look at 2.03 s is skipped and one at 2.06 s serves again.
  if (window && now - lastServed >= kServeSeconds) {
    lastServed = now;
    ServePendingEvents();
  }
  // Tested after the events were served, so a click handled just now ends the script in this same
  // call.
  if (!cancelled) return false;
  cancelled = false;
  Close();
  Tamsel::ExecError(interp, kCancelled, line);
  return true;
}
