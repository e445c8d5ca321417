// The console window: the engine's trace lines (rclprintf) in one output
// list, at most 10,000 lines, while the window is open. One at most.
#pragma once

#include "core/base/win32.h"

constexpr int kConsoleTemplate = 102;
constexpr int kOutputList = 1002;
constexpr int kConsoleMaxLines = 10000;

INT_PTR RCLConsole_DlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// Opens the console window unless it is open; the window.
HWND OpenConsoleWindow();
// The open console window, or null.
HWND TheConsoleWindow();
// Scrolls an output list to its last line: the list has no selection, so
// the current line only brings that line into view.
void ScrollListToEnd(HWND list);
