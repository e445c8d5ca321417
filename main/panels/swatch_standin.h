// Stand-in for the colour swatch control ("Swatch") until the panels' own
// controls are built: a box of its colour that opens the colour chooser on a
// click and, on a choice, sends its parent WM_COMMAND with its id.
#pragma once

#include "platform/win32.h"

LRESULT SwatchWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void SetSwatchColor(HWND swatch, COLORREF color);  // redraws at once
COLORREF GetSwatchColor(HWND swatch);
void SetSwatchChooserOwner(HWND swatch, HWND owner);
