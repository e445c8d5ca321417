// The window half of the platform layer: window records, classes, creation
// and destruction, the window tree and the default window procedure. The
// other window headers are included so callers get the whole model.
#pragma once

#include "core/base/win32.h"
#include "platform/message.h"
#include "platform/geometry.h"
#include "platform/view.h"
#include "platform/gdi.h"
#include "platform/cursor.h"
#include "platform/menu.h"


// Adds the class, or overwrites a registered class of the same name (names
// compare case-insensitively). Returns 1, 0 for a null record or name.
WORD RegisterClass(const WNDCLASS* wc);

// Creates a window: messages WM_SETTEXT (child with text), WM_NCCREATE,
// WM_NCCALCSIZE, WM_CREATE, WM_PARENTNOTIFY to the parent, ShowWindow for
// WS_VISIBLE, then WM_SIZE and WM_MOVE. Null for an unknown class or when the
// procedure answers -1 to one of the first three (the window is destroyed).
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    void* param);
// Sends WM_DESTROY, destroys owned top-level windows, then the children, then
// WM_NCDESTROY. 0 for a dead window or one already being destroyed.
BOOL DestroyWindow(HWND hwnd);
// Constant time for pool records.
BOOL IsWindow(HWND hwnd);
BOOL IsWindowListed(HWND hwnd);

int GetClassName(HWND hwnd, char* buffer, int size);
LONG GetWindowLong(HWND hwnd, int index);
LONG SetWindowLong(HWND hwnd, int index, LONG value);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

HWND GetDesktopWindow();
HWND GetParent(HWND hwnd);
HWND GetWindow(HWND hwnd, UINT command);
HWND GetTopWindow(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
// The first child window with the control id, or null.
HWND GetDlgItem(HWND parent, int id);

// Through WM_SETTEXT; the answer narrowed to a byte.
BOOL SetWindowText(HWND hwnd, LPCSTR text);
// Through WM_GETTEXT; 0 for a null buffer.
int GetWindowText(HWND hwnd, char* buffer, int size);

HICON LoadIcon(HINSTANCE instance, int id);

// The window that has the mouse capture, or null.
HWND GetCapture();
