/*
 * Builds the crash layer's options and wraps plain ids and strings in its value objects. The
 * options are made before sentry_init; the user and breadcrumb calls are for the layer once it
 * runs.
 */
#include "panels/crashlayer/crashsetup.h"

#include <sys/stat.h>

#include <cstdio>

#include "core/base/str.h"
#include "core/base/version.h"

sentry_options_t* NewProgramCrashOptions(const char* bundlePath, const char* userFolder) {
  Str database;
  database.Printf("%s/sentry", userFolder ? userFolder : "");
  struct stat st;
  // mkdir makes just the last level, so the user folder has to exist already; 0700 keeps the
  // reports to their owner.
  if (stat(database.Text(), &st) != 0) mkdir(database.Text(), 0700);
  Str release("quillmere@");
  release.Append(kBuildIdentifier);
  Str handler(bundlePath ? bundlePath : "");
  handler.Append("/Contents/MacOS/crashpad_handler");
  sentry_options_t* opts = sentry_options_new();
  sentry_options_set_release(opts, release.Text());
  sentry_options_set_database_path(opts, database.Text());
  sentry_options_set_handler_path(opts, handler.Text());
  return opts;
}

void SetCrashUser(uint64_t userId, uint64_t sessionId) {
  char hex[32];
  sentry_value_t user = sentry_value_new_object();
  // Hex without prefix or padding: id 255 gives "ff" and the username "user_ff".
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(userId));
  sentry_value_set_by_key(user, "id", sentry_value_new_string(hex));
  Str name("user_");
  name.Append(hex);
  sentry_value_set_by_key(user, "username", sentry_value_new_string(name.Text()));
  // Ownership of the object and its members passes to the layer here, so it is not used again.
  sentry_set_user(user);
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(sessionId));
  sentry_set_tag("sessionID", hex);
}

void AddCrashCrumb(const char* type, const char* message, const char* category, const char* level) {
  sentry_value_t crumb = sentry_value_new_breadcrumb(type, message);
  sentry_value_set_by_key(crumb, "category", sentry_value_new_string(category));
  sentry_value_set_by_key(crumb, "level", sentry_value_new_string(level));
  sentry_add_breadcrumb(crumb);
}
