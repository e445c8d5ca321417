// Screen queries, file drops and the per-window settings of the window
// system (minimum size, backing scale).
#include "platform/view_pvt.h"

#include <gio/gio.h>

#include <cstring>

#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"

namespace {

int MonitorCount() {
  GdkDisplay* display = HaveDisplay() ? gdk_display_get_default() : nullptr;
  return display ? gdk_display_get_n_monitors(display) : 0;
}

GdkRectangle MonitorBounds(int i) {
  GdkRectangle g{0, 0, 0, 0};
  gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), i), &g);
  return g;
}

RECT RectOf(const GdkRectangle& g) { return RECT{g.x, g.y, g.x + g.width, g.y + g.height}; }

}  // namespace

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return MonitorCount() ? MonitorBounds(0).width : 0;
    case SM_CYSCREEN: return MonitorCount() ? MonitorBounds(0).height : 0;
    case SM_CXVSCROLL: case SM_CYHSCROLL: return 15;
    case SM_CYCAPTION: case SM_CYMENU: return 22;
    case SM_CYSMCAPTION: return 16;
    case SM_CMONITORS: return MonitorCount();
  }
  return 0;
}

void GetDisplayBoundsAtPoint(uint64_t packedPoint, RECT* rect) {
  if (!rect) return;
  *rect = RECT{0, 0, 0, 0};
  int n = MonitorCount();
  if (n == 0) return;
  int x = static_cast<int32_t>(packedPoint & 0xFFFFFFFFu);
  int y = static_cast<int32_t>(packedPoint >> 32);
  for (int i = 0; i < n && i < 10; ++i) {
    GdkRectangle g = MonitorBounds(i);
    if (x >= g.x && x < g.x + g.width && y >= g.y && y < g.y + g.height) {
      *rect = RectOf(g);
      return;
    }
  }
  *rect = RectOf(MonitorBounds(0));
}

BOOL GetDisplaysBounds(RECT* rect, BOOL all) {
  if (!rect) return FALSE;
  int n = MonitorCount();
  if (n == 0) {
    *rect = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *rect = RectOf(MonitorBounds(0));
  for (int i = 1; all && i < n && i < 32; ++i) {
    RECT r = RectOf(MonitorBounds(i));
    if (r.left < rect->left) rect->left = r.left;
    if (r.top < rect->top) rect->top = r.top;
    if (r.right > rect->right) rect->right = r.right;
    if (r.bottom > rect->bottom) rect->bottom = r.bottom;
  }
  return TRUE;
}

void SetWindowMinSize(HWND hwnd, int width, int height) {
  if (!IsWindow(hwnd) || !hwnd->nsWindow) return;
  GdkGeometry g{};
  g.min_width = width;
  g.min_height = height;
  gtk_window_set_geometry_hints(GTK_WINDOW(hwnd->nsWindow), nullptr, &g, GDK_HINT_MIN_SIZE);
}

double GetWindowBackingScale(HWND hwnd) {
  if (!IsWindow(hwnd) || !hwnd->nsWindow) return 0;
  return gtk_widget_get_scale_factor(hwnd->nsWindow);
}

int IsNaturalScrollDirection() {
  // The desktop's touchpad setting, when the desktop has that schema.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  const char* kSchema = "org.gnome.desktop.peripherals.touchpad";
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
  if (!schema) return 0;
  int natural = 0;
  if (g_settings_schema_has_key(schema, "natural-scroll")) {
    GSettings* settings = g_settings_new(kSchema);
    natural = g_settings_get_boolean(settings, "natural-scroll") ? 1 : 0;
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
  return natural;
}

namespace {

void OnDragDataReceived(GtkWidget* view, GdkDragContext* context, gint, gint,
                        GtkSelectionData* data, guint, guint time, gpointer) {
  gchar** uris = gtk_selection_data_get_uris(data);
  bool delivered = false;
  // Only the first of several dropped files is delivered.
  if (uris && uris[0]) {
    gchar* path = g_filename_from_uri(uris[0], nullptr, nullptr);
    MacWindow* w = ViewWindow(view);
    if (path && w) {
      PostMessage(w, WM_DROPFILES, reinterpret_cast<WPARAM>(strdup(path)), 0);
      delivered = true;
    }
    g_free(path);
  }
  g_strfreev(uris);
  gtk_drag_finish(context, delivered, FALSE, time);
}

}  // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  if (!accept || !IsWindow(hwnd) || !hwnd->nsView) return;
  GtkWidget* view = hwnd->nsView;
  if (g_object_get_data(G_OBJECT(view), "qm-drops")) return;
  g_object_set_data(G_OBJECT(view), "qm-drops", GINT_TO_POINTER(1));
  gtk_drag_dest_set(view, GTK_DEST_DEFAULT_ALL, nullptr, 0,
                    static_cast<GdkDragAction>(GDK_ACTION_LINK | GDK_ACTION_COPY));
  gtk_drag_dest_add_uri_targets(view);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(OnDragDataReceived), nullptr);
}
