/*
 * Leads every assertion of a helper through one question, whose answer decides whether the process
 * goes on. RawAssertFail and the hook given to the base runtime both reach AskToHalt, which words
 * the question for HelperMessageBox. The answer hook is the only state, atomic because assertions
 * can come from several threads.
 */
#include "rawhost/rawassert.h"

#include <atomic>
#include <cstdio>

#include "core/base/assert.h"
#include "core/base/crashtrail.h"

namespace {

constexpr uint32_t kAssertBoxType = 0x2011;  // OK and Cancel, stop icon, task-modal
constexpr int kOk = 1, kCancel = 2;
std::atomic<HelperBoxHook> gBoxHook{nullptr};

// The dialog's answer for an assertion text composed by FormatAssertText.
int AskToHalt(const char* assertion) {
  // Holds a full 2048-byte assertion and the words around it.
  char text[2400];
  std::snprintf(text, sizeof text,
                "Sorry, imminent crash detected: \r%s\r \rOK to halt? CANCEL to continue.",
                assertion);
  return HelperMessageBox(text, "Quillmere: Imminent Crash", kAssertBoxType);
}

// The answer is dropped because these assertions cannot be continued.
void ReportBaseAssert(const char* assertion) { AskToHalt(assertion); }

}  // namespace

void HelperLog(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  AddBreadcrumb(text, 1);
}

int HelperMessageBox(const char* text, const char* caption, uint32_t type) {
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  AddBreadcrumb(text ? text : "", 1);
  // Loaded once, so a hook removed meanwhile cannot become null between test and call.
  HelperBoxHook hook = gBoxHook.load();
  return hook ? hook(text, caption, type) : kOk;
}

HelperBoxHook SetHelperBoxHook(HelperBoxHook hook) { return gBoxHook.exchange(hook); }

void RawAssertFail(const char* condition, const char* source, int line) {
  char assertion[2048];
  FormatAssertText(assertion, sizeof assertion, condition, source, line);
  if (AskToHalt(assertion) == kCancel) return;
  AddBreadcrumb("About to intentionally crash.", 0);
  __builtin_trap();
}

void InstallHelperAssertReport() {
  AssertReportHook hook;
  hook.report = ReportBaseAssert;
  hook.workerReport = ReportBaseAssert;
  InstallAssertReport(hook);
}
