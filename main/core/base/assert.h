// The one failure path of every assertion in the program. AssertFail hands
// the text to the assertion report, which shows it, offers the crash-recovery
// save, writes the anonymised copy of the scene for the crash report and
// stops the process with a trap. It does not return (a worker's call forwards
// to the main thread and blocks there).
#pragma once

// The report lives above every library that asserts: start-up installs it.
// Until then a failure writes its text to stderr, leaves an error breadcrumb
// and stops with the same trap.
struct AssertReportHook {
  // Shows the text, saves what can be saved and stops; must not return.
  void (*report)(const char* text) = nullptr;
  // Tells the user `text` under `caption` before a fatal end (the
  // out-of-memory message); without it the text goes to stderr.
  void (*alert)(const char* text, const char* caption) = nullptr;
  // A worker's report delivered on the main thread (see ReportWorkerAssert);
  // may return when a report already runs.
  void (*workerReport)(const char* text) = nullptr;
};
void InstallAssertReport(const AssertReportHook& hook);
// Shows `text` through the installed alert.
void AssertAlert(const char* text, const char* caption);

[[noreturn]] void AssertFail(const char* text);

// A worker's report, delivered on the main thread (the main window's private
// message, or a direct call when there is no main window). Starts the report;
// while one already runs, counts this one in its question and returns, and
// the worker that sent it stays blocked until the process ends.
void ReportWorkerAssert(const char* text);

// Composes the assertion text (expression, source, line, the source's
// modification stamp and the build's date and time, CR-separated) and fails.
[[noreturn]] void AssertFailAt(const char* expr, const char* file, int line);

// Writes the composed text into buf (always terminated, cut to size).
void FormatAssertText(char* buf, int size, const char* expr, const char* file, int line);

#define QM_ASSERT(cond)                                                   \
  do {                                                                    \
    if (!(cond)) AssertFailAt(#cond, __FILE__, __LINE__);                 \
  } while (0)
