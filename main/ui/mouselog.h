// The mouse trail every view window leaves in the crash report: one
// breadcrumb per mouse message (and per Escape that ends a drag), so a
// report shows what the hand was doing before a fault. A run of moves with
// nothing else changing is logged once. Main thread only.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;

// The messages a view's trail records: the buttons, moves and capture loss.
inline bool IsTrailMessage(UINT msg) {
  return (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) || msg == WM_CAPTURECHANGED;
}

// Logs `msg` of `window` with the view's drag value. The scene whose hold
// status is reported is TheSceneInterface ("???" without one).
void LogMouseMessage(HWND window, UINT msg, int dragging);

// The breadcrumb text, "%s HWND 0x%p (%s: %d) dragging %d status: %s".
void FormatMouseMessage(Str* out, HWND window, UINT msg, int dragging, const QilI* scene);
// "WM_MOUSEMOVE" and the like; "#%u" for a number without a name.
void MouseMessageName(UINT msg, Str* out);
// "Suspended", "Holding", "Idle", or "???" without a scene.
const char* HoldStatusText(const QilI* scene);
// Forgets the last logged message (tests).
void ResetMouseLog();
