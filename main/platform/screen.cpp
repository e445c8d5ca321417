// Screen queries, file drops and the per-window settings of the window
// system (minimum size, backing scale).
#include "platform/view_pvt.h"

#include <gio/gio.h>

#include <cstring>
#include <string>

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

int CountActiveDisplays(int most) {
  const int n = MonitorCount();
  return n < most ? n : most;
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

void StandApartFromModals(HWND hwnd) {
  if (!IsWindow(hwnd) || !hwnd->nsWindow) return;
  // A modal window's grab holds only its own window group.
  GtkWindowGroup* group = gtk_window_group_new();
  gtk_window_group_add_window(group, GTK_WINDOW(hwnd->nsWindow));
  g_object_unref(group);  // the window keeps it
  // Its own leader for the window manager, which centres an alert without
  // a parent over the other windows of the alert's group.
  gtk_widget_realize(hwnd->nsWindow);
  if (GdkWindow* g = gtk_widget_get_window(hwnd->nsWindow)) gdk_window_set_group(g, g);
}

int IsNaturalScrollDirection() {
  // The desktop's setting for the mouse, whose wheel this is. The touchpad's
  // own setting (on by default) says nothing of a mouse wheel: taking it
  // reversed every mouse wheel, so that a notch up zoomed out.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  const char* kSchema = "org.gnome.desktop.peripherals.mouse";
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

constexpr const char* kDropKey = "qm-drops";
constexpr const char* kDropWindowKey = "qm-drop-window";

// The content view of a top-level window and a point of the GtkWindow's
// drag coordinates in the content view's coordinates.
GtkWidget* DropContent(GtkWidget* window, int x, int y, double* cx, double* cy) {
  GtkWidget* content = ContentView(window);
  if (!content) return nullptr;
  int tx = x, ty = y;
  if (!gtk_widget_translate_coordinates(window, content, x, y, &tx, &ty)) {
    tx = x;
    ty = y;
  }
  *cx = tx;
  *cy = ty;
  return content;
}

bool OffersUris(GtkWidget* window, GdkDragContext* context) {
  return gtk_drag_dest_find_target(window, context, nullptr) != GDK_NONE;
}

gboolean OnDragMotion(GtkWidget* window, GdkDragContext* context, gint x, gint y, guint time,
                      gpointer) {
  double cx, cy;
  GtkWidget* content = DropContent(window, x, y, &cx, &cy);
  bool hasFiles = content && DropTargetView(content, cx, cy) && OffersUris(window, context);
  gdk_drag_status(context, ChooseDropAction(gdk_drag_context_get_actions(context), hasFiles), time);
  return TRUE;
}

gboolean OnDragDrop(GtkWidget* window, GdkDragContext* context, gint x, gint y, guint time,
                    gpointer) {
  double cx, cy;
  GtkWidget* content = DropContent(window, x, y, &cx, &cy);
  GdkAtom target = gtk_drag_dest_find_target(window, context, nullptr);
  if (!content || !DropTargetView(content, cx, cy) || target == GDK_NONE) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
  }
  gtk_drag_get_data(window, context, target, time);
  return TRUE;
}

void OnDragDataReceived(GtkWidget* window, GdkDragContext* context, gint x, gint y,
                        GtkSelectionData* data, guint, guint time, gpointer) {
  gchar** uris = data ? gtk_selection_data_get_uris(data) : nullptr;
  double cx, cy;
  GtkWidget* content = DropContent(window, x, y, &cx, &cy);
  bool delivered = content && DeliverDroppedFiles(DropTargetView(content, cx, cy), uris);
  g_strfreev(uris);
  gtk_drag_finish(context, delivered, FALSE, time);
}

}  // namespace

GdkDragAction ChooseDropAction(GdkDragAction offered, bool hasFiles) {
  if (!hasFiles) return static_cast<GdkDragAction>(0);
  if (offered & GDK_ACTION_LINK) return GDK_ACTION_LINK;
  if (offered & GDK_ACTION_COPY) return GDK_ACTION_COPY;
  return static_cast<GdkDragAction>(0);
}

std::string DroppedFilePath(const char* const* uris) {
  // Only the first of several dropped files counts; an entry that names no
  // local file (another scheme, a remote host) refuses the drop.
  if (!uris || !uris[0]) return {};
  gchar* path = g_filename_from_uri(uris[0], nullptr, nullptr);
  std::string result = path ? path : "";
  g_free(path);
  return result;
}

GtkWidget* DropTargetView(GtkWidget* content, double x, double y) {
  // The innermost view under the point that accepts files; views that do
  // not are transparent, so their nearest accepting ancestor takes the drop.
  for (GtkWidget* v = HitTestView(content, x, y); v; v = EnclosingView(gtk_widget_get_parent(v))) {
    if (g_object_get_data(G_OBJECT(v), kDropKey) && ViewWindow(v)) return v;
  }
  return nullptr;
}

bool DeliverDroppedFiles(GtkWidget* view, const char* const* uris) {
  MacWindow* w = view ? ViewWindow(view) : nullptr;
  if (!w) return false;
  std::string path = DroppedFilePath(uris);
  if (path.empty()) return false;
  // The receiver owns the copy and frees it.
  PostMessage(w, WM_DROPFILES, reinterpret_cast<WPARAM>(strdup(path.c_str())), 0);
  return true;
}

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  if (!IsWindow(hwnd) || !hwnd->nsView) return;
  g_object_set_data(G_OBJECT(hwnd->nsView), kDropKey, GINT_TO_POINTER(accept ? 1 : 0));
  // Views draw into their top-level window and have no window-system window
  // of their own, so the top-level window is the drop site and the layer
  // finds the view under the drop point itself.
  GtkWidget* window = hwnd->parentNSWindow;
  if (!accept || !window || g_object_get_data(G_OBJECT(window), kDropWindowKey)) return;
  g_object_set_data(G_OBJECT(window), kDropWindowKey, GINT_TO_POINTER(1));
  gtk_drag_dest_set(window, static_cast<GtkDestDefaults>(0), nullptr, 0,
                    static_cast<GdkDragAction>(GDK_ACTION_LINK | GDK_ACTION_COPY));
  gtk_drag_dest_add_uri_targets(window);
  g_signal_connect(window, "drag-motion", G_CALLBACK(OnDragMotion), nullptr);
  g_signal_connect(window, "drag-drop", G_CALLBACK(OnDragDrop), nullptr);
  g_signal_connect(window, "drag-data-received", G_CALLBACK(OnDragDataReceived), nullptr);
}
