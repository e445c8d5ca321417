// What a library starts for itself on first need is had under NoThreadsHere:
// a test withholding threads meets only the program's own thread starts,
// not a library's abort ("creating thread 'gdbus'") on a run that happened
// to need one first.
#include "testing/threadless.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

// What became of `act` run in a fresh child under the limit: "had", or how
// it ended (a library's abort is a signal).
std::string UnderTheLimit(const std::function<bool()>& act) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    NoThreadsHere none;
    _exit(act() ? 0 : 1);
  }
  const int status = WaitForChild(child, 60);
  return status == 0 ? "had" : status > 128 ? "ended by signal " + std::to_string(status - 128)
                                            : "exit " + std::to_string(status);
}

// A bus connection made once the limit holds, as the settings backend's
// own to the session bus may complete late.
bool BusConnection() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  GSocket* mine = g_socket_new_from_fd(ends[0], nullptr);
  GSocketConnection* stream = g_socket_connection_factory_create_connection(mine);
  GDBusConnection* bus = g_dbus_connection_new_sync(G_IO_STREAM(stream), nullptr, G_DBUS_CONNECTION_FLAGS_NONE,
                                                    nullptr, nullptr, nullptr);
  const bool had = bus != nullptr;
  if (bus) g_object_unref(bus);
  g_object_unref(stream);
  g_object_unref(mine);
  close(ends[1]);
  return had;
}

// The first read of a desktop setting, as the program's mouse wheel makes
// it: the settings backend starts its workers then.
bool SettingsRead() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  const char* kSchema = "org.gnome.desktop.peripherals.mouse";
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
  if (!schema) return true;  // no desktop schemas here: nothing to start
  GSettings* settings = g_settings_new(kSchema);
  g_settings_get_boolean(settings, "natural-scroll");
  g_object_unref(settings);
  g_settings_schema_unref(schema);
  return true;
}
void Done(GTask* task, gpointer, gpointer, GCancellable*) { g_task_return_boolean(task, TRUE); }

bool TaskOnThePool() {
  GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  g_task_run_in_thread_sync(task, Done);
  const bool ran = g_task_propagate_boolean(task, nullptr);
  g_object_unref(task);
  return ran;
}

bool FontList() {
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
  g_free(families);
  return count > 0;
}

TEST(NoThreadsHere, WhatLibrariesStartOnFirstNeedIsHad) {
  const struct {
    const char* what;
    bool (*act)();
  } cases[] = {
      {"a bus connection", BusConnection},   {"a desktop setting read", SettingsRead},
      {"a task on GLib's pool", TaskOnThePool},
      {"Pango's font list", FontList},
  };
  for (const auto& c : cases) EXPECT_EQ(UnderTheLimit(c.act), "had") << c.what;
}

}  // namespace
