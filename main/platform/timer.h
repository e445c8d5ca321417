// Window timers: each firing sends WM_TIMER (wParam the id) to the window.
// Served by every loop of the main thread, modal ones included.
#pragma once

#include "core/base/win32.h"

struct MacWindow;

// One timer of a window's list (or of the window-less list).
struct MacTimerEntry {
  unsigned source;  // the GLib time-out
  HWND hwnd;
  UINT id;
  MacTimerEntry* next;
};

// Starts or restarts the timer (window, id); answers id. A timer without a
// window delivers nothing. The procedure argument is not used.
UINT SetTimer(HWND hwnd, UINT id, UINT milliseconds, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT id);
// All timers of the window, or all window-less timers for null.
void KillAllTimers(HWND hwnd);
