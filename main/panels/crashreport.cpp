/*
 * Drives the crash layer for the program: sets it up with its attachments and consent rule, feeds
 * it breadcrumbs and captured events, and closes it. The flag gStarted gates what goes to the
 * layer, so callers need not know whether the start succeeded. The last captured event is kept
 * apart from the layer and stays readable without it.
 */
#include "panels/crashreport.h"

#include <cstdio>

#include "core/base/folders.h"
#include "core/base/str.h"
#include "panels/crashlayer/crashlayer.h"
#include "panels/crashlayer/crashsetup.h"
#include "ui/analytics.h"
#include "ui/ressyms.h"

#ifndef QM_CRASH_DSN
#define QM_CRASH_DSN ""  // no server: reports stay on this machine
#endif

namespace {
bool gStarted = false;

void AddCrumb(const char* type, const char* message, const char* category, const char* level) {
  if (gStarted) AddCrashCrumb(type, message, category, level);
}

Str& LastEvent() {
  static Str last;
  return last;
}
}  // namespace

void CaptureReporterEvent(const char* type, const char* value) {
  LastEvent().Printf("%s: %s", type ? type : "", value ? value : "");
  // The breadcrumb goes in before the report is written, so that the report's own trail includes
  // this event.
  ReporterBreadcrumb(LastEvent().Text(), 1);
  if (gStarted) CrashCaptureEvent(type, value);
}

const char* LastCrashEvent() { return LastEvent().Text(); }

const CrashTrailHook kCrashReporterTrail = {ReporterBreadcrumb, CaptureReporterEvent};

void InitCrashReporter(const char* bundlePath, const char* userFolder, const char*) {
  sentry_options_t* opts = NewProgramCrashOptions(bundlePath, userFolder);
  sentry_options_set_dsn(opts, QM_CRASH_DSN);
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

  SetCrashUser(TheAnalytics.userId, TheAnalytics.sessionId);
}

void CloseCrashReporter() {
  // Clearing the flag below makes a second close do nothing and drops later breadcrumbs instead of
  // passing them to a closed layer.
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
  // The table ends at an entry with id 0. An id that isn't found keeps the numeric text, so an
  // unlisted 1234 is recorded as "id 1234".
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
