// The window that should own a modal dialog or message box, so that it is
// shown in front of the right window. Main thread only.
#pragma once

#include "core/base/win32.h"

// The active window, but its owner when that is the (enabled) main window,
// so a floating panel never owns a dialog. Without an active window the
// frontmost enabled window owned, directly or through others, by the main
// window, else the main window; null without either.
HWND GetDialogOwner();
