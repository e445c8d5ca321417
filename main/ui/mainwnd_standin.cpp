// Stand-in for the main window procedure: it knows the window's life, the
// title and the private message that carries a worker's assertion.
#include "ui/ui_standin.h"

#include "core/assert.h"
#include "core/globals.h"
#include "platform/window.h"

constexpr UINT WMU_ASSERT = 3871;

MenuCommandHook TheMenuCommandHook = nullptr;
MouseFilterHook TheMouseFilterHook = nullptr;

LRESULT MainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      MainWindow = hwnd;
      return 0;
    case WMU_ASSERT:
      ReportWorkerAssert(reinterpret_cast<const char*>(lParam));
      return 0;
    case WM_ENDSESSION:
      // The session is ending (or the process was asked to stop): shut down
      // as after a close, so the preferences are still saved.
      if (wParam) DestroyWindow(hwnd);
      return 0;
    case WM_COMMAND:
      if (TheMenuCommandHook) TheMenuCommandHook(hwnd, LOWORD(wParam));
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}
