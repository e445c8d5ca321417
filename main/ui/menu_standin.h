// Stand-ins for the menu dispatch, the action dispatcher, the tool bars,
// playback and auto-save that the main window calls until they are built.
// Each is the least the main window needs.
#pragma once

#include "platform/win32.h"

class QilI;

// Menu commands (ids from 40000): handed to the start-up's command hook,
// which runs the menu dispatcher.
void RouteMenuCommand(QilI* scene, int id, int code);
// The play bar's dialog procedure; its template is not built, so there is
// no play bar.
INT_PTR PlayBarDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
