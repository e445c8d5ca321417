#include "platform/termwatch.h"

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/message.h"

namespace {

std::atomic<bool> gSeen{false};

gboolean Note(gpointer) {
  gSeen = true;
  return G_SOURCE_CONTINUE;
}

}  // namespace

void WatchTermination() {
  static std::once_flag once;
  if (!HaveDisplay()) return;
  std::call_once(once, [] {
    // A source of a context of its own: GLib hands the signal to every
    // source that watches it, the main loop's too.
    GMainContext* context = g_main_context_new();
    GSource* source = g_unix_signal_source_new(SIGTERM);
    g_source_set_callback(source, Note, nullptr, nullptr);
    g_source_attach(source, context);
    g_source_unref(source);
    try {
      std::thread([context] {
        GMainLoop* loop = g_main_loop_new(context, FALSE);
        g_main_loop_run(loop);
      }).detach();
    } catch (...) {
      // No thread to be had: the main loop still hears the signal when it runs.
    }
  });
}

bool TerminationSeen() { return gSeen.load(); }
