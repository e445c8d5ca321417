#include "core/base/errorlog.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/threadstart.h"
#include "core/base/utils.h"

namespace {
constexpr double kStatusHoldSeconds = 3.0;
constexpr int kFlushIntervalSeconds = 2;
std::atomic<void (*)(const char*)> gStatusLine{nullptr};

struct LockGuard {
  explicit LockGuard(pthread_mutex_t* m) : m(m) { pthread_mutex_lock(m); }
  ~LockGuard() { pthread_mutex_unlock(m); }
  pthread_mutex_t* m;
};

// The line, up to kMaxLoggedBytes of it (cut before a UTF-8 sequence that
// would not fit) and then how much more it held.
void WriteLine(FILE* file, const char* text) {
  size_t n = std::strlen(text);
  if (n > kMaxLoggedBytes) {
    size_t cut = kMaxLoggedBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
    std::fwrite(text, 1, cut, file);
    std::fprintf(file, "\u2026 (%zu more bytes)\n", n - cut);
    return;
  }
  std::fputs(text, file);
  if (n == 0 || text[n - 1] != '\n') std::fputc('\n', file);
}
}  // namespace

double SecondsPerTick() { return 1e-9; }  // CLOCK_MONOTONIC counts nanoseconds

uint64_t MonotonicTicks() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void ErrorLog::SetStatusLine(const StatusLineHook& hook) { gStatusLine = hook.show; }

void ErrorLog::Init(ErrorLog* log) {
  Str path(LogsFolder ? LogsFolder : "");
  if (!path.IsEmpty() && !path.EndsWith("/")) path.Append("/");
  path.Append("Quillmere_error_log.txt");
  InitAt(log, path.Text(), true);
}

void ErrorLog::InitAt(ErrorLog* log, const char* path, bool startFlusher) {
  log->path.Set(path);
  InitRecursiveMutex(&log->lock);
  // A FIFO put in its place would hold the start waiting for a reader.
  log->file = CreateRegularFile(path);
  log->lastTime = 0;
  // Refused, the log is flushed by every Flush call and at the end.
  if (startFlusher) StartThread("flushing the error log", [log] { FlusherMain(log); });
}

void* ErrorLog::FlusherMain(void* arg) {
  auto* log = static_cast<ErrorLog*>(arg);
  while (!log->stop) {
    timespec wait{kFlushIntervalSeconds, 0};
    nanosleep(&wait, nullptr);
    Flush(log);
  }
  log->stopped = true;
  return nullptr;
}

void ErrorLog::Log(ErrorLog* log, const char* text) {
  if (!log) return;
  LockGuard guard(&log->lock);
  bool repeat = !log->last.IsEmpty() && text && log->last == text;
  if (repeat) {
    log->repeats++;
  } else {
    if (log->repeats > 0) FlushRepeats(log);
    log->last.Set(text);
    log->repeats = 0;
    if (log->file && text && *text) {
      WriteLine(log->file, text);
      log->written++;
    }
  }
  log->lastTime = MonotonicTicks();
}

void ErrorLog::Message(ErrorLog* log, const char* text) { Message(log, text, text); }

void ErrorLog::Message(ErrorLog* log, const char* text, const char* status) {
  Log(log, text);
  if (status) Show(log, status);
}

void ErrorLog::LogStamped(ErrorLog* log, const char* text) { LogStamped(log, text, nullptr); }

// A null status shows the stamped line itself.
void ErrorLog::LogStamped(ErrorLog* log, const char* text, const char* status) {
  char stamp[64];
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S >>> ", &local);
  Str line(stamp);
  line.Append(text);
  Message(log, line.Text(), status ? status : line.Text());
  Flush(log);
}

void ErrorLog::ShowStatus(ErrorLog* log, const char* text) {
  if (!log) return;
  uint64_t last;
  Str standing;
  {
    LockGuard guard(&log->lock);
    last = log->lastTime;
    standing.Set(log->standing.Text());
  }
  double since = static_cast<double>(MonotonicTicks() - last) * SecondsPerTick();
  if (last != 0 && since < kStatusHoldSeconds) return;  // a recent message stays visible
  if (!standing.IsEmpty()) text = standing.Text();
  if (text) Show(log, text);
}

void ErrorLog::SetStanding(ErrorLog* log, const char* text) {
  if (!log || !text || !*text) return;
  bool showing;
  {
    LockGuard guard(&log->lock);
    log->standing.Set(text);
    showing = log->shown == text;
  }
  if (!showing) Show(log, text);
}

void ErrorLog::EndStanding(ErrorLog* log, const char* text) {
  if (!log || !text || !*text) return;
  bool showing;
  {
    LockGuard guard(&log->lock);
    if (!(log->standing == text)) return;
    log->standing.Empty();
    showing = log->shown == text;
  }
  if (showing) Show(log, "");
}

void ErrorLog::WithdrawStatus(ErrorLog* log, const char* text) {
  if (!log || !text || !*text) return;
  uint64_t last;
  bool showing;
  {
    LockGuard guard(&log->lock);
    last = log->lastTime;
    showing = log->shown == text;
  }
  double since = static_cast<double>(MonotonicTicks() - last) * SecondsPerTick();
  if (showing && (last == 0 || since >= kStatusHoldSeconds)) Show(log, "");
}

void ErrorLog::WithdrawMessage(ErrorLog* log, const char* text) {
  if (!log || !text || !*text) return;
  bool showing;
  {
    LockGuard guard(&log->lock);
    showing = log->shown == text;
  }
  if (showing) Show(log, "");
}

void ErrorLog::Show(ErrorLog* log, const char* text) {
  if (log) {
    LockGuard guard(&log->lock);
    log->shown.Set(text);
  }
  ShowInStatusLine(text);
}

void ErrorLog::ShowInStatusLine(const char* text) {
  // Called after the lock is released: showing may wait for the main thread.
  if (auto show = gStatusLine.load()) show(text);
}

void ErrorLog::FlushRepeats(ErrorLog* log) {
  char line[64];
  std::snprintf(line, sizeof line, "(repeated %d more times)\n", log->repeats);
  log->repeats = 0;
  if (log->file) {
    std::fputs(line, log->file);
    log->written++;
  }
}

void ErrorLog::Flush(ErrorLog* log) {
  if (!log) return;
  LockGuard guard(&log->lock);
  if (!log->last.IsEmpty() && log->repeats > 0) FlushRepeats(log);
  if (log->written != log->flushedAt) {
    if (log->file) std::fflush(log->file);
    // Repeats collapse within one flush period only.
    log->last.Empty();
    log->repeats = 0;
    log->flushedAt = log->written;
  }
}

namespace {
FILE* gDebugFile = nullptr;
thread_local std::string* tDebugBatch = nullptr;

std::mutex gDebugOpen;
bool gDebugTried = false;
thread_local bool tOpeningDebug = false;

// The open debug.txt, opened on first use (once: a file that cannot be
// opened is said once, not at every line); null when it cannot be. Only a
// regular file, opened without waiting: a FIFO in its place held the main
// thread in the open and no window came.
FILE* DebugFile() {
  if (tOpeningDebug) return nullptr;  // a line said while it is being opened
  std::lock_guard<std::mutex> hold(gDebugOpen);
  if (!gDebugTried) {
    gDebugTried = true;
    tOpeningDebug = true;
    Str path;
    if (SupportFolder && *SupportFolder) {
      path.Set(SupportFolder);
      if (path.EndsWith("\\")) path.SetAt(path.Len() - 1, '/');
      if (!path.EndsWith("/")) path.Append("/");
    }
    path.Append("debug.txt");
    gDebugFile = CreateRegularFile(path.Text());
    if (gDebugFile) setbuf(gDebugFile, nullptr);
    tOpeningDebug = false;
  }
  return gDebugFile;
}

// The writer of batches handed over inside a DebugLogBehind: one thread,
// started on first use, writing them in the order they were handed over.
// Never destroyed: the thread may outlive the statics.
struct BehindWriter {
  std::mutex lock;
  std::condition_variable changed;
  std::string queued;    // handed over, not yet taken
  bool writing = false;  // the writer holds a taken batch
};
std::atomic<bool> gWriterStarted{false};
std::atomic<bool> gWriterRefused{false};  // tried once, and no thread was had
std::mutex gWriterStart;
std::atomic<void (*)()> gWriterPause{nullptr};
thread_local int tBehind = 0;

BehindWriter& Writer() {
  static BehindWriter* writer = new BehindWriter;
  return *writer;
}

// The text up to its first NUL, as printing it would write, in one write:
// printing to the unbuffered file would go out in pieces of a few kilobytes.
void WriteWhole(const std::string& text) {
  if (text.empty()) return;
  if (FILE* file = DebugFile()) std::fwrite(text.data(), 1, std::strlen(text.c_str()), file);
}

void* WriterMain(void*) {
  BehindWriter& w = Writer();
  std::string text;
  std::unique_lock<std::mutex> hold(w.lock);
  for (;;) {
    w.changed.wait(hold, [&] { return !w.queued.empty(); });
    text.swap(w.queued);
    w.writing = true;
    hold.unlock();
    if (auto pause = gWriterPause.load()) pause();
    WriteWhole(text);
    text.clear();
    hold.lock();
    w.writing = false;
    w.changed.notify_all();
  }
  return nullptr;
}

// Until every batch handed over is in the file: what is written next
// follows them.
void WaitForWriter() {
  if (!gWriterStarted.load(std::memory_order_acquire)) return;
  BehindWriter& w = Writer();
  std::unique_lock<std::mutex> hold(w.lock);
  w.changed.wait(hold, [&] { return w.queued.empty() && !w.writing; });
}

// Whether the writer runs, started on first use. Outside the writer's lock
// and never waiting for another starter: a refusal is said on the status
// line, which waits for the main thread, and the main thread may be
// handing over a batch meanwhile.
bool WriterRuns() {
  if (gWriterStarted.load(std::memory_order_acquire)) return true;
  if (gWriterRefused.load()) return false;
  std::unique_lock<std::mutex> starting(gWriterStart, std::try_to_lock);
  if (!starting.owns_lock()) return false;
  if (gWriterStarted.load()) return true;
  if (!StartThread("the debug log's writer", [] { WriterMain(nullptr); })) {
    gWriterRefused = true;
    return false;
  }
  gWriterStarted.store(true, std::memory_order_release);
  return true;
}

// Hands a batch to the writer; false when no writer runs (the caller
// writes it).
bool HandOver(std::string* text) {
  if (!WriterRuns()) return false;
  BehindWriter& w = Writer();
  std::lock_guard<std::mutex> hold(w.lock);
  // Queued up to its first NUL, as it would be written: the writer writes
  // what is queued up to its first NUL, so anything past one would hide
  // the batches appended after it.
  const size_t length = std::strlen(text->c_str());
  if (w.queued.empty()) {
    w.queued.swap(*text);
    w.queued.resize(length);
  } else {
    w.queued.append(text->data(), length);
  }
  w.changed.notify_all();
  return true;
}

void WriteDebugText(const char* format, va_list args) {
  WaitForWriter();
  if (FILE* file = DebugFile()) CVPrint(file, format, args);
}

void DebugText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteDebugText(format, args);
  va_end(args);
}
}  // namespace

void DebugLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (tDebugBatch) {
    // Formatted once into the stack for a line of usual length.
    char line[512];
    va_list again;
    va_copy(again, args);
    const int n = CVFormat(line, sizeof line, format, again);
    va_end(again);
    if (n > 0 && n < static_cast<int>(sizeof line)) {
      tDebugBatch->append(line, n);
    } else if (n > 0) {
      const size_t at = tDebugBatch->size();
      tDebugBatch->resize(at + n + 1);
      CVFormat(tDebugBatch->data() + at, n + 1, format, args);
      tDebugBatch->resize(at + n);
    }
  } else {
    WriteDebugText(format, args);
  }
  va_end(args);
}

DebugLogBatch::DebugLogBatch() {
  if (tDebugBatch) return;
  tDebugBatch = new std::string;
  owner = true;
}

void DebugLogText(const char* text, size_t n) {
  if (n == 0) return;
  if (tDebugBatch)
    tDebugBatch->append(text, n);
  else
    DebugText("%.*s", static_cast<int>(n), text);
}

void SetDebugWriterPause(void (*pause)()) { gWriterPause = pause; }

DebugLogBehind::DebugLogBehind() { ++tBehind; }

DebugLogBehind::~DebugLogBehind() {
  if (--tBehind == 0) WaitForWriter();
}

DebugLogCapture::DebugLogCapture(std::string* into) : saved(tDebugBatch) { tDebugBatch = into; }

DebugLogCapture::~DebugLogCapture() { tDebugBatch = saved; }

DebugLogBatch::~DebugLogBatch() {
  if (!owner) return;
  std::string* text = tDebugBatch;
  tDebugBatch = nullptr;
  if (!text->empty() && !(tBehind > 0 && HandOver(text))) {
    WaitForWriter();
    WriteWhole(*text);
  }
  delete text;
}
