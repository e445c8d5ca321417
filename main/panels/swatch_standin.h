// Stand-in for the colour swatch control until the control panels are
// built: a patch of one colour; a click opens the colour chooser and, when
// the user confirms, keeps the colour and tells the parent (WM_COMMAND,
// code 0); a right click tells it with code 1.
#pragma once

#include "platform/win32.h"

COLORREF SwatchGetColour(HWND swatch);
void SwatchSetColour(HWND swatch, COLORREF colour);
