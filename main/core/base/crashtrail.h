// The trail a crash report carries: breadcrumbs of recent events and
// captured error events. Every library may leave them; the crash reporter
// sits far above and is installed at start-up. Until then both calls do
// nothing, as they do while the reporter is not running.
#pragma once

struct CrashTrailHook {
  // Records a log breadcrumb, or an error breadcrumb when isError is set.
  void (*breadcrumb)(const char* text, int isError) = nullptr;
  // Captures an event carrying an exception of `type` with the text `value`.
  void (*captureEvent)(const char* type, const char* value) = nullptr;
};
void InstallCrashTrail(const CrashTrailHook& hook);

void AddBreadcrumb(const char* text, int isError);
void CaptureCrashEvent(const char* type, const char* value);
