// The machine's shutdown as logind announces it on the system bus: the
// signal PrepareForShutdown(true) of org.freedesktop.login1.Manager ends the
// session as SIGTERM does. A delay lock taken at the start gives the main
// window the moment it needs for its shutdown save; it is let go once the
// session's end was handled.
#include "platform/message.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include "platform/view_pvt.h"

namespace {

constexpr char kLogind[] = "org.freedesktop.login1";
constexpr char kManagerPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";

int gDelayLock = -1;

void ReleaseDelayLock() {
  if (gDelayLock >= 0) close(gDelayLock);
  gDelayLock = -1;
}

void OnInhibit(GObject* source, GAsyncResult* result, gpointer) {
  GUnixFDList* fds = nullptr;
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), &fds, result, nullptr);
  if (reply && fds && g_unix_fd_list_get_length(fds) > 0) gDelayLock = g_unix_fd_list_get(fds, 0, nullptr);
  if (reply) g_variant_unref(reply);
  if (fds) g_object_unref(fds);
}

void OnPrepareForShutdown(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer) {
  gboolean starting = FALSE;
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) g_variant_get(parameters, "(b)", &starting);
  HandlePrepareForShutdown(starting ? 1 : 0);
}

void OnSystemBus(GObject*, GAsyncResult* result, gpointer) {
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (!bus) return;  // no system bus: only SIGTERM ends the session
  g_dbus_connection_signal_subscribe(bus, kLogind, kManager, "PrepareForShutdown", kManagerPath, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, OnPrepareForShutdown, nullptr, nullptr);
  g_dbus_connection_call_with_unix_fd_list(
      bus, kLogind, kManagerPath, kManager, "Inhibit",
      g_variant_new("(ssss)", "shutdown", "Quillmere", "Saving the changed scene", "delay"), G_VARIANT_TYPE("(h)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, OnInhibit, nullptr);
}

}  // namespace

void HandlePrepareForShutdown(int starting) {
  if (!starting) return;
  if (!SessionEnding()) ReceivePowerDown();
  ReleaseDelayLock();
}

void WatchSystemShutdown() { g_bus_get(G_BUS_TYPE_SYSTEM, nullptr, OnSystemBus, nullptr); }
