/*
 * Passes each call on through an atomic function pointer, which is null until a hook is installed.
 */
#include "core/base/crashtrail.h"

#include <atomic>

namespace {
std::atomic<void (*)(const char*, int)> gBreadcrumb{nullptr};
std::atomic<void (*)(const char*, const char*)> gCapture{nullptr};
}  // namespace

void InstallCrashTrail(const CrashTrailHook& hook) {
  gBreadcrumb = hook.breadcrumb;
  gCapture = hook.captureEvent;
}

void AddBreadcrumb(const char* text, int isError) {
  // Loaded once, so the pointer tested is the one called.
  if (auto crumb = gBreadcrumb.load()) crumb(text, isError);
}

void CaptureCrashEvent(const char* type, const char* value) {
  if (auto capture = gCapture.load()) capture(type, value);
}
