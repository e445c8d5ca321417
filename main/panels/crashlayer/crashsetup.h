// What every program of ours sets when it starts the crash layer.
#pragma once

#include <cstdint>

#include "panels/crashlayer/crashlayer.h"

// Options with the release "quillmere@" and the build, the report folder
// "<userFolder>/sentry" (made when missing) and the handler beside the
// executable in the bundle; no report server (the caller may set one).
sentry_options_t* NewProgramCrashOptions(const char* bundlePath, const char* userFolder);
// The reports' user ("id" and "username" "user_<id>", in hex) and the tag
// "sessionID", of a running layer.
void SetCrashUser(uint64_t userId, uint64_t sessionId);
// Adds a breadcrumb of a type, category and level to a running layer.
void AddCrashCrumb(const char* type, const char* message, const char* category, const char* level);
