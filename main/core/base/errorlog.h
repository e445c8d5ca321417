// The error log: every message goes to "Quillmere_error_log.txt" in the logs
// folder (rewritten at each start); identical consecutive messages within one
// flush period collapse into "(repeated %d more times)". A message keeps at
// most kMaxLoggedBytes in the log (a network's error of pages of letters,
// once a frame, grew it by megabytes): the rest is said by its length. A
// detached thread flushes every 2 s. All calls may come from any thread.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/base/str.h"
#include "core/base/win32.h"

// The status line of the main window, far above the log.
struct StatusLineHook {
  // Shows `text`; called from any thread, with no lock of the log held.
  void (*show)(const char* text) = nullptr;
};

constexpr size_t kMaxLoggedBytes = 16 << 10;

class ErrorLog {
public:
  static void Init(ErrorLog* log);
  // Opens the log at an explicit path (Init uses the logs folder).
  static void InitAt(ErrorLog* log, const char* path, bool startFlusher);
  static void Message(ErrorLog* log, const char* text);  // also the status line
  static void Log(ErrorLog* log, const char* text);      // leaves the status line
  static void LogStamped(ErrorLog* log, const char* text);
  // The same, with a shorter text of it for the status line.
  static void Message(ErrorLog* log, const char* text, const char* status);
  static void LogStamped(ErrorLog* log, const char* text, const char* status);
  // A passing status text (a rate, what the pointer is over): not shown
  // while a message is recent, and the standing text shows instead of it.
  static void ShowStatus(ErrorLog* log, const char* text);
  // A text that stands in the status line while its condition lasts (a
  // helper whose frames cannot be had): shown now, and again in place of
  // every passing status text, so that messages cover it only for their
  // hold. One text stands at a time; a later one replaces it.
  static void SetStanding(ErrorLog* log, const char* text);
  // Ends the standing text when it is `text` (another is left standing),
  // and empties the status line where that text still shows.
  static void EndStanding(ErrorLog* log, const char* text);
  // Empties the status line where it still shows the passing text `text`
  // and no message is recent (a fresh message is never hidden).
  static void WithdrawStatus(ErrorLog* log, const char* text);
  // Empties the status line where it still shows the message `text`, however
  // recent: what it told of is over. A text shown after it stays.
  static void WithdrawMessage(ErrorLog* log, const char* text);
  static void Flush(ErrorLog* log);
  static void FlushRepeats(ErrorLog* log);  // lock held

  const char* Path() const { return path.Text(); }
  // The repeats of the last message not yet written out as a repeat line.
  int PendingRepeats() const { return repeats; }

  // Where messages are shown besides the file: the scene's status line,
  // which start-up installs (none: nowhere).
  static void SetStatusLine(const StatusLineHook& hook);

private:
  static void* FlusherMain(void* arg);
  static void ShowInStatusLine(const char* text);
  // Shows text, remembering it as what this log last showed.
  static void Show(ErrorLog* log, const char* text);

  Str path;
  FILE* file = nullptr;
  pthread_mutex_t lock;
  int written = 0;
  int flushedAt = 0;
  Str last;
  int repeats = 0;
  uint64_t lastTime = 0;
  Str standing;  // empty: none
  Str shown;     // the status text this log showed last
  int stop = 0;
  bool stopped = false;  // the flusher has ended
};

// Seconds per monotonic clock tick, computed once and shared.
double SecondsPerTick();
uint64_t MonotonicTicks();

// Appends printf-style text to "debug.txt" in the support folder (unbuffered).
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// DebugLog of text already made: its n bytes as they are.
void DebugLogText(const char* text, size_t n);

// While one lives, this thread's DebugLog text is gathered and written in
// one piece when it ends, the same bytes without a write per line. Nested
// ones leave it to the outermost.
class DebugLogBatch {
public:
  DebugLogBatch();
  ~DebugLogBatch();
  DebugLogBatch(const DebugLogBatch&) = delete;
  DebugLogBatch& operator=(const DebugLogBatch&) = delete;

private:
  bool owner = false;
};

// While one lives, the batches that end on this thread are written by a
// writer thread, off this thread's path, in the order they end. Whatever
// is written to debug.txt meanwhile waits for them first, and the last one
// to end waits until they are all in the file: for a step whose lines need
// be there only when the step ends. A file that cannot be written loses
// them as it would lose them written here.
class DebugLogBehind {
public:
  DebugLogBehind();
  ~DebugLogBehind();
  DebugLogBehind(const DebugLogBehind&) = delete;
  DebugLogBehind& operator=(const DebugLogBehind&) = delete;
};

// For tests: called on the writer thread before each batch it writes
// (null: none), to hold it back.
void SetDebugWriterPause(void (*pause)());

// While one lives, this thread's DebugLog text is appended to `into` and
// not written: lines made on a pool thread, to be written later in their
// place. An enclosing batch or capture gets nothing of it.
class DebugLogCapture {
public:
  explicit DebugLogCapture(std::string* into);
  ~DebugLogCapture();
  DebugLogCapture(const DebugLogCapture&) = delete;
  DebugLogCapture& operator=(const DebugLogCapture&) = delete;

private:
  std::string* saved;
};
