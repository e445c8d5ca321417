// STATIC: a read-only text on a GtkLabel.
#include "platform/controls.h"

#include <cstdlib>
#include <cstring>

#include "platform/controls_pvt.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

namespace {

GtkWidget* LabelOf(HWND hwnd) { return hwnd ? static_cast<GtkWidget*>(hwnd->userData2) : nullptr; }

void ColorText(HWND hwnd) {
  GtkWidget* label = LabelOf(hwnd);
  if (!label) return;
  COLORREF color;
  bool colored = AskControlColor(hwnd, WM_CTLCOLORSTATIC, &color, nullptr, reinterpret_cast<LPARAM>(hwnd));
  SetLabelColor(label, colored ? &color : nullptr);
}

void ShowText(HWND hwnd, const char* text) {
  GtkWidget* label = LabelOf(hwnd);
  if (!label) return;
  gtk_label_set_text(GTK_LABEL(label), ValidUtf8(text).c_str());
  ColorText(hwnd);
}

// The text is coloured again when it comes on screen: a dialog's controls
// are made before WM_INITDIALOG, and a procedure that only learns its
// colours there (the control panels) answered nothing at creation, which
// left its labels in the theme's dark text on the panel's dark ground.
void OnLabelMap(GtkWidget*, gpointer data) {
  HWND hwnd = static_cast<HWND>(data);
  if (IsWindow(hwnd)) ColorText(hwnd);
}

LRESULT StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      if (!hwnd->nsView) return 0;
      GtkWidget* label = gtk_label_new(nullptr);
      gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
      gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
      float align = (hwnd->style & SS_RIGHT) ? 1.0f : (hwnd->style & SS_CENTER) ? 0.5f : 0.0f;
      gtk_label_set_xalign(GTK_LABEL(label), align);
      gtk_label_set_justify(GTK_LABEL(label), (hwnd->style & SS_RIGHT)    ? GTK_JUSTIFY_RIGHT
                                              : (hwnd->style & SS_CENTER) ? GTK_JUSTIFY_CENTER
                                                                          : GTK_JUSTIFY_LEFT);
      hwnd->userData2 = label;
      g_signal_connect(label, "map", G_CALLBACK(OnLabelMap), hwnd);
      AttachNative(hwnd, label);
      if (const char* text = CreationText(lParam)) {
        std::free(hwnd->text);
        hwnd->text = strdup(text);
        ShowText(hwnd, text);
      }
      return 0;
    }
    case WM_DESTROY:
      hwnd->userData2 = nullptr;
      return 0;
    case WM_SIZE:
      if (GtkWidget* label = LabelOf(hwnd)) SetViewFrame(label, ClientFrame(hwnd));
      return 0;
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      if (!text) return 1;
      DefWindowProc(hwnd, msg, wParam, lParam);
      ShowText(hwnd, text);
      return 1;
    }
    case WM_GETDLGCODE:
      return DLGC_STATIC;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterStaticClass() { RegisterControlClass("STATIC", 0, StaticWndProc, nullptr); }
