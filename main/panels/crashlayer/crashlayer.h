// Our own small crash-report layer in place of the crash-report library the
// program was written against, with the calls it makes: options, values,
// init, user and tags, breadcrumbs, attachments, consent, close.
//
// A crash (a fatal signal) writes a report folder into
// <database>/reports/<UTC time>-<pid>/ holding report.txt (signal, release,
// user, tags, backtrace, breadcrumbs) and a copy of every attachment. Nothing
// leaves the machine unless the user gave consent and a server (the DSN) is
// configured; by default none is.
#pragma once

#include <cstdint>

struct sentry_options_s;
typedef struct sentry_options_s sentry_options_t;

// A small JSON-like value: null, string or object. Objects own their members.
struct CrashValue;
typedef struct {
  CrashValue* node;
} sentry_value_t;

sentry_options_t* sentry_options_new();
void sentry_options_set_dsn(sentry_options_t* opts, const char* dsn);
void sentry_options_set_release(sentry_options_t* opts, const char* release);
void sentry_options_set_database_path(sentry_options_t* opts, const char* path);
void sentry_options_set_handler_path(sentry_options_t* opts, const char* path);
void sentry_options_set_debug(sentry_options_t* opts, int debug);
void sentry_options_set_require_user_consent(sentry_options_t* opts, int required);
void sentry_options_add_attachment(sentry_options_t* opts, const char* path);
// Takes ownership of the options. 0 on success.
int sentry_init(sentry_options_t* opts);
void sentry_close();

sentry_value_t sentry_value_new_object();
sentry_value_t sentry_value_new_string(const char* text);
sentry_value_t sentry_value_new_breadcrumb(const char* type, const char* message);
// Takes ownership of `value`.
int sentry_value_set_by_key(sentry_value_t object, const char* key, sentry_value_t value);
const char* CrashValueString(sentry_value_t object, const char* key);  // null when absent
void sentry_set_user(sentry_value_t user);      // takes ownership
void sentry_set_tag(const char* key, const char* value);
void sentry_add_breadcrumb(sentry_value_t crumb);  // takes ownership

void sentry_user_consent_give();
void sentry_user_consent_revoke();
// 1 given, 0 revoked, -1 unknown.
int CrashUserConsent();
// Whether the running layer was given a report server (a DSN).
bool CrashReportServerConfigured();

// For tests and the report viewer: the folder of the last report written by
// this process (empty when none) and the breadcrumbs kept so far, oldest
// first, one "type|category|level|message" line each.
const char* CrashDatabasePath();
int CrashBreadcrumbLines(char* out, int size);
// Writes a report as a crash would, without ending the process (tests).
int CrashWriteReportNow(int signalNumber);
// Writes the report of a captured error event ("event <type>: <value>" in
// place of the signal), each in a folder of its own; the program goes on.
// 0 while the layer is not running.
int CrashCaptureEvent(const char* type, const char* value);
