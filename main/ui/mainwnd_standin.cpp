// Stand-in for the main window procedure: it knows the window's life, the
// title, the private message that carries a worker's assertion and the
// prefetch demon's timer.
#include "ui/ui_standin.h"

#include "core/assert.h"
#include "core/globals.h"
#include "image/fdemon.h"
#include "platform/timer.h"
#include "platform/window.h"

constexpr UINT WMU_ASSERT = 3871;
// Four times a second the prefetch demon queues the frames around the
// current frame of the active shot.
constexpr UINT kPrefetchTimer = 6;

MenuCommandHook TheMenuCommandHook = nullptr;
MouseFilterHook TheMouseFilterHook = nullptr;
MainWindowCalls TheMainWindowCalls;

void LayoutMainWindow(QilI*, const RECT*) { ++TheMainWindowCalls.layouts; }
void UpdateRoomTabs(QilI*) { ++TheMainWindowCalls.roomTabs; }

LRESULT MainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      MainWindow = hwnd;
      SetTimer(hwnd, kPrefetchTimer, 250, nullptr);
      return 0;
    case WM_TIMER:
      if (wParam == kPrefetchTimer && TheSceneInterface) PrefetchDemon::Tick(TheSceneInterface);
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
      KillTimer(hwnd, kPrefetchTimer);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}
