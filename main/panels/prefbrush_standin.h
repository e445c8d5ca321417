// Stand-ins for the preference-coloured drawing services of the control
// panels until they are built: cached brushes of colour preferences and the
// colouring every dialog of the program shares.
#pragma once

#include "platform/win32.h"

// A cached solid brush of a colour preference; the caller does not delete it.
HBRUSH GetPrefBrush(int colour);

// Paints a dialog the program's way: WM_PAINT only validates, WM_ERASEBKGND
// fills with the UI background colour (88), and the control-colour messages
// give the UI text colour (89) on the background. True when `msg` was one of
// them; `answer` is then what the dialog procedure returns.
bool HandlePrefColourMessage(HWND dlg, UINT msg, WPARAM wParam, INT_PTR* answer);
