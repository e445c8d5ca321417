// Stand-in for the colour swatch control ("Swatch") until the control
// panels' own controls are built: a patch of its colour; a click opens the
// colour chooser and, when the user confirms, keeps the colour and tells the
// parent (WM_COMMAND, code 0); a right click tells it with code 1.
#pragma once

#include "platform/win32.h"

LRESULT SwatchWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void SetSwatchColor(HWND swatch, COLORREF color);  // redraws when it changes
COLORREF GetSwatchColor(HWND swatch);
// The colour chooser's owner (the parent when none is set).
void SetSwatchChooserOwner(HWND swatch, HWND owner);
// Registers the "Swatch" class.
void RegisterSwatch();
