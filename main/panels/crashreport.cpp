#include "panels/crashreport.h"

#include <sys/stat.h>

#include <cstdio>

#include "core/base/folders.h"
#include "core/base/str.h"
#include "core/base/version.h"
#include "panels/crashevent_standin.h"
#include "panels/crashlayer/crashlayer.h"
#include "ui/analytics.h"
#include "ui/ressyms.h"

#ifndef QM_CRASH_DSN
#define QM_CRASH_DSN ""  // no server: reports stay on this machine
#endif

namespace {
bool gStarted = false;

void AddCrumb(const char* type, const char* message, const char* category, const char* level) {
  if (!gStarted) return;
  sentry_value_t crumb = sentry_value_new_breadcrumb(type, message);
  sentry_value_set_by_key(crumb, "category", sentry_value_new_string(category));
  sentry_value_set_by_key(crumb, "level", sentry_value_new_string(level));
  sentry_add_breadcrumb(crumb);
}
}  // namespace

const CrashTrailHook kCrashReporterTrail = {ReporterBreadcrumb, CaptureReporterEvent};

void InitCrashReporter(const char* bundlePath, const char* userFolder, const char*) {
  Str database;
  database.Printf("%s/sentry", userFolder ? userFolder : "");
  struct stat st;
  if (stat(database.Text(), &st) != 0) mkdir(database.Text(), 0700);

  Str release("quillmere@");
  release.Append(kBuildIdentifier);
  Str handler(bundlePath ? bundlePath : "");
  handler.Append("/Contents/MacOS/crashpad_handler");

  sentry_options_t* opts = sentry_options_new();
  sentry_options_set_dsn(opts, QM_CRASH_DSN);
  sentry_options_set_release(opts, release.Text());
  sentry_options_set_database_path(opts, database.Text());
  sentry_options_set_handler_path(opts, handler.Text());
  sentry_options_set_debug(opts, 0);
  sentry_options_set_require_user_consent(opts, 1);

  Str analytics, redacted;
  analytics.MakePath(nullptr, LogsFolder ? LogsFolder : "", "analytics.txt", nullptr);
  redacted.MakePath(nullptr, userFolder ? userFolder : "", "redacted_crash.qmf", nullptr);
  sentry_options_add_attachment(opts, analytics.Text());
  sentry_options_add_attachment(opts, redacted.Text());
  // Only a crash of this run may leave an anonymised scene behind.
  std::remove(redacted.Text());

  gStarted = sentry_init(opts) == 0;  // without it the program runs on unreported
  if (!gStarted) return;

  char hex[32];
  sentry_value_t user = sentry_value_new_object();
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(TheAnalytics.userId));
  sentry_value_set_by_key(user, "id", sentry_value_new_string(hex));
  Str name("user_");
  name.Append(hex);
  sentry_value_set_by_key(user, "username", sentry_value_new_string(name.Text()));
  sentry_set_user(user);
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(TheAnalytics.sessionId));
  sentry_set_tag("sessionID", hex);
}

void CloseCrashReporter() {
  if (!gStarted) return;
  sentry_close();
  gStarted = false;
}

void ReporterBreadcrumb(const char* text, int isError) {
  if (isError)
    AddCrumb("error", text, "error", "error");
  else
    AddCrumb("default", text, "log", "info");
}

void AddUIBreadcrumb(const char* category, int id) {
  char message[64];
  std::snprintf(message, sizeof message, "id %d", id);
  const char* name = message;
  for (const ResourceSymbol* s = kResourceSymbols; s->id != 0; ++s) {
    if (s->id == id) {
      name = s->name;
      break;
    }
  }
  AddCrumb("user", name, category ? category : "unknown", "info");
}

void ApplyCrashConsent(int value) {
  if (!gStarted) return;
  if (value == 0) sentry_user_consent_revoke();
  if (value == 1) sentry_user_consent_give();
}
