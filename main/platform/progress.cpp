// msctls_progress32: a GtkProgressBar showing percentages.
#include "platform/controls.h"

#include <cstdlib>
#include <cstring>

#include "platform/controls_pvt.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

namespace {

LRESULT ProgressWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ControlHolder* holder = HolderOf(hwnd);
  switch (msg) {
    case WM_CREATE: {
      holder = new ControlHolder;
      hwnd->userData2 = holder;
      if (!hwnd->nsView) return 0;
      holder->native = gtk_progress_bar_new();
      AttachNative(hwnd, holder->native);
      return 0;
    }
    case WM_DESTROY:
      hwnd->userData2 = nullptr;
      delete holder;
      return 0;
    case WM_SIZE:
      if (holder && holder->native) {
        SetViewFrame(holder->native, ClientFrame(hwnd));
        gtk_widget_queue_draw(holder->native);
      }
      return 0;
    case WM_ENABLE:
      if (holder && holder->native) SetViewHidden(holder->native, wParam == 0);
      return 0;
    case PBM_SETPOS:
      if (holder && holder->native) {
        // The range is 0 to 100 and is never changed; beyond it shows full.
        double percent = static_cast<double>(static_cast<uint64_t>(wParam));
        if (percent > 100.0) percent = 100.0;
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(holder->native), percent / 100.0);
      }
      return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterProgressClass() { RegisterControlClass("msctls_progress32", CS_DBLCLKS, ProgressWndProc, nullptr); }
