// Where the viewport's mouse handling reads the cursor: the client position
// packed y << 16 | x (signed halves), not the message's lParam. Start-up
// leaves the real cursor; tests put their own point here.
#pragma once

#include "core/base/win32.h"

extern LPARAM (*TheVptCursorPos)(HWND window);
