// Window classes of neighbours a test does not test: a procedure that only
// answers the default, so windows of the class can be made and closed.
#pragma once

#include "core/base/win32.h"
#include "platform/window.h"

inline LRESULT BlankWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

inline void RegisterStandInClass(const char* className) {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = BlankWindowProc;
  wc.lpszClassName = className;
  RegisterClass(&wc);
}
