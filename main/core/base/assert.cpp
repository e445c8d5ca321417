// The assertion entry. The report itself (question, recovery save, the
// anonymised copy) needs dialogs and the scene, so it is installed from
// above; this file only composes the text and hands it over.
#include "core/base/assert.h"

#include <atomic>
#include <cstdio>

#include "core/base/buildinfo.h"
#include "core/base/crashtrail.h"

namespace {
std::atomic<void (*)(const char*)> gReport{nullptr};
std::atomic<void (*)(const char*, const char*)> gAlert{nullptr};
std::atomic<void (*)(const char*)> gWorkerReport{nullptr};
std::atomic<bool> gUnattended{false};

[[noreturn]] void ReportUnattended(const char* text) {
  // An assertion on the way (in a breadcrumb, say) stops at once.
  if (gUnattended.exchange(true)) __builtin_trap();
  AddBreadcrumb(text, 1);
  std::fprintf(stderr, "Sorry, imminent crash detected:\r%s\n", text);
  AddBreadcrumb("About to intentionally crash.", 0);
  __builtin_trap();
}
}  // namespace

void InstallAssertReport(const AssertReportHook& hook) {
  gReport = hook.report;
  gAlert = hook.alert;
  gWorkerReport = hook.workerReport;
}

void AssertAlert(const char* text, const char* caption) {
  if (auto alert = gAlert.load()) {
    alert(text, caption);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
}

void FormatAssertText(char* buf, int size, const char* expr, const char* file, int line) {
  std::snprintf(buf, static_cast<size_t>(size), "%s \rFile %s Line %d \rModified %s Compiled %s %s",
                expr ? expr : "", file ? file : "", line, SourceModifiedStamp(file), kBuildDate,
                kBuildTime);
}

void AssertFailAt(const char* expr, const char* file, int line) {
  char text[2048];
  FormatAssertText(text, sizeof text, expr, file, line);
  AssertFail(text);
}

void AssertFail(const char* text) {
  if (!text) text = "";
  if (auto report = gReport.load()) report(text);
  // A report that came back (or none installed) still ends here.
  ReportUnattended(text);
}

void ReportWorkerAssert(const char* text) {
  if (auto report = gWorkerReport.load()) {
    report(text);
    return;
  }
  AssertFail(text);
}
