// The view state of a panel's floating tool window: where it was last left.
// Main thread only.
#pragma once

#include "platform/win32.h"

// Opens (creating when missing) the window's view state of that kind and
// moves the window to its saved top-left corner, keeping its size, when
// the saved placement is valid (left below right).
void OpenFloatingWindowState(HWND window, int menuId);
// On WMU_SAVEVIEWSTATE: records the window's placement.
void SaveFloatingWindowState(HWND window);
