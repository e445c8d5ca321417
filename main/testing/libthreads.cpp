#include "testing/libthreads.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

namespace {

// A bus connection over a private socket pair, without authentication or
// a bus on the other end: enough to start the connection thread GLib
// shares between every bus connection of the process and keeps to its end.
void StartBusThread() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  GSocket* mine = g_socket_new_from_fd(ends[0], nullptr);
  if (!mine) {
    close(ends[0]);
    close(ends[1]);
    return;
  }
  GSocketConnection* stream = g_socket_connection_factory_create_connection(mine);
  GDBusConnection* bus = g_dbus_connection_new_sync(G_IO_STREAM(stream), nullptr, G_DBUS_CONNECTION_FLAGS_NONE,
                                                    nullptr, nullptr, nullptr);
  if (bus) {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  g_object_unref(stream);
  g_object_unref(mine);
  close(ends[1]);
}

void Nothing(GTask* task, gpointer, gpointer, GCancellable*) { g_task_return_boolean(task, TRUE); }

// Its pool keeps an idle thread for a while; the first start of the pool
// itself is what fails under a limit.
void StartTaskPool() {
  GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  g_task_run_in_thread_sync(task, Nothing);
  g_object_unref(task);
}

// The first read of a desktop setting (the program's mouse wheel makes
// one), which starts the settings backend's workers, and the first
// accessible, which registers the bridge.
void StartSettingsAndAccessibility() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  const char* kSchema = "org.gnome.desktop.peripherals.mouse";
  if (GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr) {
    GSettings* settings = g_settings_new(kSchema);
    g_settings_get_boolean(settings, "natural-scroll");
    g_object_unref(settings);
    g_settings_schema_unref(schema);
  }
  if (!gdk_display_get_default()) return;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_get_accessible(window);
  gtk_widget_destroy(window);
}

// Pango reads the font list on a thread of its own the first time a font
// map is asked for fonts.
void ReadFontList() {
  PangoFontMap* fonts = pango_cairo_font_map_get_default();
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(fonts, &families, &count);
  g_free(families);
}

}  // namespace

void StartLazyLibraryThreads() {
  static std::once_flag once;
  std::call_once(once, [] {
    StartBusThread();
    StartTaskPool();
    StartSettingsAndAccessibility();
    ReadFontList();
  });
}
