/*
 * Formats a captured event as "type: value", remembers that text as the latest and passes it on as
 * a breadcrumb.
 */
#include "panels/crashevent_standin.h"

#include "core/base/str.h"
#include "panels/crashreport.h"

namespace {
Str& Last() {
  static Str last;
  return last;
}
}  // namespace

void CaptureReporterEvent(const char* type, const char* value) {
  Last().Printf("%s: %s", type ? type : "", value ? value : "");
  ReporterBreadcrumb(Last().Text(), 1);
}

const char* LastCrashEvent() { return Last().Text(); }
