// Test support: a window on the test's display that records the WM_COMMAND
// messages sent to it (a window without a display receives no sends).
#pragma once

#include <vector>

#include "platform/message.h"
#include "platform/window.h"

inline std::vector<WPARAM>& Commands() {
  static std::vector<WPARAM> c;
  return c;
}

inline LRESULT CommandWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) Commands().push_back(wParam);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A new recording window of the given client size; the record is emptied.
inline HWND NewCommandWindow(int width, int height) {
  static bool registered = false;
  if (!registered) {
    registered = true;
    InitApplication(0);
    WNDCLASS wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CommandWindowProc;
    wc.lpszClassName = "QmCommandWindow";
    RegisterClass(&wc);
  }
  Commands().clear();
  return CreateWindowEx(0, "QmCommandWindow", "commands", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr, nullptr,
                        nullptr, nullptr);
}
