// What a window manager says about the program's windows, read from the
// root window's properties, and the requests a user makes of it (the close
// box), for the window tests that run with one (tools/xvfb-wm-test). Kept
// apart from the tests: the X headers' macros clash with the test
// framework's names.
#pragma once

#include "core/base/win32.h"

// Whether a window manager has announced itself on the root window.
bool WindowManagerRunning();
// Whether the window manager manages the top-level window of `hwnd` (it is
// in the root's client list).
bool ManagedByWindowManager(HWND hwnd);
// Whether the top-level window of `above` is stacked above that of `below`
// in the window manager's stacking list; false when either is not listed.
bool StackedAbove(HWND above, HWND below);
// Whether the window manager names the top-level window of `hwnd` active.
bool ActiveInWindowManager(HWND hwnd);
// Asks the window manager to close the top-level window of `hwnd`, as its
// close box does.
bool CloseByWindowManager(HWND hwnd);
// The top of the work area the window manager publishes (_NET_WORKAREA of
// the first desktop); -1 when it publishes none.
int WindowManagerWorkAreaTop();
// The top edge on screen of the frame the window manager drew around the
// top-level window of `hwnd`, title bar included; false while it has none.
bool FrameTopOnScreen(HWND hwnd, int* top);
