// Stand-ins for the user-interface toolkit, main window and application
// services until they are built. Each is the least the start-up needs.
#pragma once

#include "platform/win32.h"

class GUIArea;
class QilI;

// Registers a window class whose procedure only answers the default, so a
// window of that class can already be created.
void RegisterStandInClass(const char* className);
LRESULT StandInWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The main window's menu commands go to the windows above this floor
// through a hook that start-up installs; null does nothing.
typedef void (*MenuCommandHook)(HWND mainWindow, int command);
extern MenuCommandHook TheMenuCommandHook;
// The program's mouse pre-filter (Alt remapping, sticky buttons), which
// start-up installs for the views below it: it may rewrite the message and
// its button bits in place; 0 swallows the message. Null passes everything.
typedef int (*MouseFilterHook)(HWND hwnd, UINT* msg, WPARAM* wParam, LPARAM* lParam);
extern MouseFilterHook TheMouseFilterHook;



// Fills the rectangle with a vertical gradient from `top` through `middle`
// (reached at `fraction` of the height) to `bottom`; a solid fill of the
// middle colour when preference 439 is off.
void FillGradient(HDC dc, const RECT* rect, COLORREF top, COLORREF middle, COLORREF bottom,
                  double fraction);
