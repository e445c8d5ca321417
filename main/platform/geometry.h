// Window geometry and visibility. Rectangles are integers with y growing
// downwards from the top-left of the main screen; a child's client rectangle
// is kept in its parent's client coordinates.
#pragma once

#include <cstdio>

#include "core/base/win32.h"

BOOL SetRect(RECT* r, int left, int top, int right, int bottom);
BOOL OffsetRect(RECT* r, int dx, int dy);
BOOL PtInRect(const RECT* r, POINT pt);
BOOL IsRectEmpty(const RECT* r);

BOOL GetWindowRect(HWND hwnd, RECT* rect);
// {0, 0, client width, client height}.
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);
BOOL ClientRectToScreen(HWND hwnd, RECT* rect);
BOOL ScreenRectToClient(HWND hwnd, RECT* rect);
// A null window stands for the screen; answers 0.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);

// insertAfter: HWND_TOP, HWND_BOTTOM, or a sibling child window that the
// window is to come just after (below); other values leave the z-order.
// SWP_FORCEMOVE / SWP_FORCESIZE treat an equal position / size as changed.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// Answers whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
// Answers whether the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
void SetDocumentEdited(HWND hwnd, BOOL edited);
void RaiseToModalLevel(HWND hwnd);
// Raises a top-level window above the ordinary document windows (level 8);
// nothing for a null window or one without a platform window.
void SetWindowLevelFloating(HWND hwnd);
// Back to the level of ordinary windows, so windows opened later come above.
void SetWindowLevelNormal(HWND hwnd);
// The usable area of the screen holding the point: the window manager's
// work area, less the menu strip where it still covers it.
void GetWorkAreaAtPoint(POINT pt, RECT* rect);
// Where a titled window goes so that its title bar, the top `titleHeight`
// pixels of `window` (screen coordinates), stays on the work area `area`:
// moved down below the area's top or up above its bottom, and sideways so
// that at least kTitleBarGrip pixels of it (the whole bar when narrower)
// lie on the area. The size is kept; an empty area changes nothing.
constexpr int kTitleBarGrip = 48;
RECT KeepTitleBarOnWorkArea(const RECT& window, int titleHeight, const RECT& area);
HWND WindowFromPoint(POINT pt);
BOOL ActivateTopWindow(HWND hwnd);

// Diagnostic dumps into "hwndump.txt" of the logs folder (kept open after
// the first dump), opened as OpenPrivateDumpFile opens a dump: a new file
// of the user's alone, or none.
void DumpWindows(const char* label);
// A null file opens the dump file for this one record tree and closes it.
void DumpWindowRecord(HWND hwnd, FILE* file, int depth);
// For tests: dumps go to `path` instead (null: back to the logs folder's);
// a dump file kept open is closed first.
void SetWindowDumpPath(const char* path);

// The main screen height (the first monitor's), as read at start-up and
// whenever a window's backing properties change.
int MainScreenHeight();
void SetMainScreenHeight(int height);
