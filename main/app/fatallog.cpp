#include "app/fatallog.h"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/base/crashtrail.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/str.h"
#include "platform/message.h"
#include "scene/qili.h"
#include "scene/scenekeep.h"

namespace {
std::atomic<bool> gKeeping{false};

LRESULT KeepOnMainThread(void*) {
  QilI* scene = TheSceneInterface;
  if (!scene || scene->unsavedChanges == 0) return 0;
  scene->CancelOpenChange();
  Str path, line;
  if (KeepForCrashRecovery(scene, &path))
    line.Printf(
        "A fatal message ends the program: the scene was kept at %s; the next start "
        "offers it.",
        path.Text());
  else
    line.Printf("A fatal message ends the program: the scene could not be kept: %s", IoErrorText());
  std::fprintf(stderr, "Quillmere: %s\n", line.Text());
  if (TheErrorLog) ErrorLog::Log(TheErrorLog, line.Text());
  return 1;
}

// The first fatal message keeps the scene; one raised while it is kept (by
// the save itself, or another thread meanwhile) leaves it to that one. A
// worker's waits for the main thread, which owns the scene, as an
// assertion's report does.
void KeepBeforeTheEnd(const char* message) {
  if (gKeeping.exchange(true)) return;
  AddBreadcrumb(message, 1);
  CallOnMainThread(KeepOnMainThread, nullptr);
}

// The old API's messages (g_log, g_critical, g_return_if_fail): GLib has
// marked those it ends the process for.
void OnLogMessage(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
  if (level & G_LOG_FLAG_FATAL) KeepBeforeTheEnd(message ? message : "");
  g_log_default_handler(domain, level, message, data);
}

bool FromOldApi(const GLogField* fields, gsize count) {
  for (gsize i = 0; i < count; ++i)
    if (std::strcmp(fields[i].key, "GLIB_OLD_LOG_API") == 0) return true;
  return false;
}

// GLib gives the mask only in exchange for another: two threads reading it
// at once could leave the one put in for the reading in place for good.
GLogLevelFlags AlwaysFatalLevels() {
  static std::mutex reading;
  std::lock_guard<std::mutex> hold(reading);
  const GLogLevelFlags levels =
      g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK));
  g_log_set_always_fatal(levels);
  return levels;
}

// The structured API's messages: GLib's own writer ends the process for an
// error, a recursion and a level made always fatal, which the old API's
// messages passed on by the handler above are not marked with.
GLogWriterOutput OnStructuredMessage(GLogLevelFlags level, const GLogField* fields, gsize count,
                                     gpointer data) {
  const bool fatal = (level & (G_LOG_FATAL_MASK | G_LOG_FLAG_FATAL)) ||
                     ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) &&
                      !FromOldApi(fields, count) && (level & AlwaysFatalLevels()));
  if (fatal) {
    Str message;
    for (gsize i = 0; i < count; ++i)
      if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].value) {
        const char* text = static_cast<const char*>(fields[i].value);
        message.SetMidC(text, 0,
                        fields[i].length < 0 ? static_cast<int>(std::strlen(text))
                                             : static_cast<int>(fields[i].length));
      }
    KeepBeforeTheEnd(message.Text());
  }
  return g_log_writer_default(level, fields, count, data);
}
}  // namespace

void InstallFatalLogKeeper() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  g_log_set_default_handler(OnLogMessage, nullptr);
  g_log_set_writer_func(OnStructuredMessage, nullptr, nullptr);
}
