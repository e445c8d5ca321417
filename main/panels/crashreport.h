// Crash reporting: breadcrumbs (a trail of recent events kept with every
// report), the reporter's set-up at start-up and its close at the end.
// Reports are written into "sentry" in the user folder by the crash layer;
// nothing is uploaded without consent and a configured server.
#pragma once

#include "core/base/crashtrail.h"

// Configures and starts the reporter. Safe to skip: without it breadcrumbs
// and consent calls do nothing.
void InitCrashReporter(const char* bundlePath, const char* userFolder, const char* version);
void CloseCrashReporter();
// The reporter's end of the crash trail: breadcrumbs go into the report,
// captured events are kept as error breadcrumbs. Start-up installs it.
extern const CrashTrailHook kCrashReporterTrail;
// Records a log breadcrumb, or an error breadcrumb when isError is set.
void ReporterBreadcrumb(const char* text, int isError);
// Captures an event carrying an exception of `type` with the text `value`:
// an error breadcrumb and, while the reporter runs, a report of its own.
void CaptureReporterEvent(const char* type, const char* value);
// "type: value" of the last captured event, empty before the first (tests).
const char* LastCrashEvent();
// A user-interface breadcrumb: the symbolic name of a resource id, else "id %d".
void AddUIBreadcrumb(const char* category, int id);
// Applies the upload-consent preference, asking first when allowed and unset.
void AskCrashReportConsent(int ask);
// Gives (1) or revokes (0) consent; other values leave it.
void ApplyCrashConsent(int value);
