// Stand-in window classes: see the header.
#include "ui/ui_standin.h"

#include "platform/window.h"

LRESULT StandInWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

void RegisterStandInClass(const char* className) {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = StandInWndProc;
  wc.lpszClassName = className;
  RegisterClass(&wc);
}
