/*
 * Passes a rectification run's status text, bar position and cancel query to a script's
 * cancellable object; without that object each call does nothing or answers false.
 */
#include "script/rectifycancel.h"

#include "platform/dialog.h"
#include "core/base/win32.h"
#include "script/tamsel.h"
#include "script/tmscancel.h"

namespace {
constexpr int kProgressBar = 1326;
constexpr UINT kSetBarPosition = 1026;
}  // namespace

bool CancellableRectifyProgress::Cancelled() { return op && op->interp && op->interp->cancelRequested; }

void CancellableRectifyProgress::SetStatus(const char* text) {
  if (op) op->SetMessage(text);
}

void CancellableRectifyProgress::SetProgress(int barPosition) {
  if (!op) return;
  // Stored before the window test, so both values stay current with no progress window open.
  op->percent = barPosition;
  op->barPosition = barPosition;
  // Sent to the main thread, which owns the window.
  if (op->hCancellable)
    SendDlgItemMessage(op->hCancellable, kProgressBar, kSetBarPosition, static_cast<WPARAM>(barPosition), 0);
}
