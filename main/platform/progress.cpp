// msctls_progress32: a GtkProgressBar showing percentages.
#include "platform/controls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/controls_pvt.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

namespace {

const char* const kColoursKey = "qm-progress-colours";

void AppendColour(char* css, size_t size, const char* node, COLORREF c) {
  if (c == CLR_DEFAULT) return;
  const size_t used = std::strlen(css);
  std::snprintf(css + used, size - used, "%s { background-color: #%02x%02x%02x; background-image: none; } ", node,
                GetRValue(c), GetGValue(c), GetBValue(c));
}

// The colours go in through a style sheet of the bar's own, replaced at
// each change; a colour left at CLR_DEFAULT keeps the theme's.
void ApplyColours(ControlHolder* holder) {
  if (!holder->native) return;
  GtkStyleContext* style = gtk_widget_get_style_context(holder->native);
  if (auto* old = static_cast<GtkStyleProvider*>(g_object_get_data(G_OBJECT(holder->native), kColoursKey)))
    gtk_style_context_remove_provider(style, old);
  char css[256] = "";
  AppendColour(css, sizeof css, "progressbar trough", holder->trough);
  AppendColour(css, sizeof css, "progressbar progress", holder->bar);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_set_data_full(G_OBJECT(holder->native), kColoursKey, provider, g_object_unref);
  gtk_widget_queue_draw(holder->native);
}

// Keeps the new colour and answers the one it replaces.
LRESULT SetColour(ControlHolder* holder, COLORREF* slot, LPARAM lParam) {
  if (!holder) return CLR_DEFAULT;
  const COLORREF before = *slot;
  *slot = static_cast<COLORREF>(lParam);
  ApplyColours(holder);
  return before;
}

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
    case PBM_SETBARCOLOR: return SetColour(holder, holder ? &holder->bar : nullptr, lParam);
    case PBM_SETBKCOLOR: return SetColour(holder, holder ? &holder->trough : nullptr, lParam);
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterProgressClass() { RegisterControlClass("msctls_progress32", CS_DBLCLKS, ProgressWndProc, nullptr); }
