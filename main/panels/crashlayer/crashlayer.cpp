/*
 * Keeps a process's crash context in fixed buffers and writes it to a report folder when a fatal
 * signal arrives or an event is captured. sentry_init copies the options into gState, installs the
 * signal handlers and only then marks the layer running; user, tags and breadcrumbs go into the
 * same state under its lock. Both kinds of report go through WriteReport, which writes report.txt
 * and copies the attachments into a new folder under the database's reports folder. The values
 * passed to the setters are heap trees that change owner: the receiving call keeps or frees them.
 */
#include "panels/crashlayer/crashlayer.h"

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/base/fileutil.h"
#include "core/base/replacing.h"

// A node owns its members, and freeing it frees the whole tree, so a node may hang under one
// parent only.
struct CrashValue {
  enum Kind { kNull, kString, kObject } kind = kNull;
  std::string text;
  std::vector<std::pair<std::string, CrashValue*>> members;
  ~CrashValue() {
    for (auto& m : members) delete m.second;
  }
};

struct sentry_options_s {
  std::string dsn, release, database, handler;
  int debug = 0;
  int requireConsent = 0;
  std::vector<std::string> attachments;
};

namespace {
// Everything the signal handler reads is laid out in fixed buffers made at
// init, so writing a report needs no allocation.
constexpr int kMaxCrumbs = 100;
constexpr int kCrumbText = 480;
constexpr int kMaxAttachments = 8;
constexpr int kPathMax = 1024;

struct Crumb {
  char line[kCrumbText];  // "time|type|category|level|message"
};

// The lock guards the buffers against concurrent setters. Signal handling reads them without it,
// because the interrupted thread may hold the lock and could then never release it.
struct State {
  std::atomic<bool> running{false};
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  char database[kPathMax] = "";
  char release[256] = "";
  char user[256] = "";
  char tags[512] = "";
  char attachments[kMaxAttachments][kPathMax] = {};
  int attachmentCount = 0;
  Crumb crumbs[kMaxCrumbs];
  int crumbHead = 0;   // next slot to write
  int crumbCount = 0;
  char lastReport[kPathMax] = "";
  int consentRequired = 0;
  bool hasServer = false;  // a DSN was given: reports could be uploaded
};
State gState;
char gAltStack[64 * 1024];

void CopyText(char* dst, size_t size, const char* src) {
  std::snprintf(dst, size, "%s", src ? src : "");
}

// ---- async-signal-safe writing helpers ----
void PutStr(int fd, const char* s) {
  size_t n = std::strlen(s);
  while (n > 0) {
    ssize_t w = write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

// Fills the buffer from the end: -42 puts 2, 4 and then the sign before the terminator. Negating
// as unsigned also covers the most negative long, whose positive value does not fit a long.
void PutInt(int fd, long v) {
  char buf[24];
  int i = sizeof buf - 1;
  buf[i] = 0;
  bool neg = v < 0;
  unsigned long u = neg ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  do {
    buf[--i] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u && i > 1);
  if (neg) buf[--i] = '-';
  PutStr(fd, buf + i);
}

// out must hold kPathMax bytes. The 2 stands for slash and terminator: lengths 1000 and 22 just
// fit, 1000 and 23 give an empty string, which callers test for.
void JoinPath(char* out, const char* a, const char* b) {
  size_t na = std::strlen(a), nb = std::strlen(b);
  if (na + nb + 2 > kPathMax) {
    out[0] = 0;
    return;
  }
  std::memcpy(out, a, na);
  out[na] = '/';
  std::memcpy(out + na + 1, b, nb + 1);
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void CopyFileRaw(const char* from, const char* to) {
  int in = OpenRegularFd(from);
  if (in < 0) return;
  int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out >= 0) {
    char buf[8192];
    ssize_t n;
    while ((n = read(in, buf, sizeof buf)) > 0)
      if (write(out, buf, static_cast<size_t>(n)) != n) break;
    close(out);
  }
  close(in);
}

// The faults of signal(7) that end a process with a core, each reported:
// SIGTRAP is how GLib ends it for a fatal log message.
const struct {
  int number;
  const char* name;
} kCrashSignals[] = {
    {SIGILL, "SIGILL"}, {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},
    {SIGFPE, "SIGFPE"}, {SIGABRT, "SIGABRT"}, {SIGTRAP, "SIGTRAP"},
};

const char* SignalName(int sig) {
  for (const auto& s : kCrashSignals)
    if (s.number == sig) return s.name;
  return "signal";
}

// Writes the report folder of a fatal signal (inside its handler), or of a
// captured event (sig 0, its type and text; a folder of its own each).
int WriteReport(int sig, const char* eventType = nullptr, const char* eventValue = nullptr) {
  if (!gState.database[0]) return 0;
  char reports[kPathMax], folder[kPathMax], file[kPathMax];
  JoinPath(reports, gState.database, "reports");
  if (!reports[0]) return 0;
  // Reports carry the usage data and a scene: the user's alone, as the
  // folders of older runs become too.
  mkdir(reports, 0700);
  chmod(reports, 0700);
  // Holds seconds-pid, plus -e and a counter for events, such as 1700000000-4321-e2. Each number
  // stops at 20 digits, so the longest name is 20+1+20+2+20 = 63 characters and a terminator:
  // exactly 64.
  char name[64];
  time_t now = time(nullptr);
  // Built by hand: strftime is not safe inside a signal handler.
  {
    char* p = name;
    long t = static_cast<long>(now);
    char digits[24];
    int i = 0;
    do { digits[i++] = static_cast<char>('0' + t % 10); t /= 10; } while (t && i < 20);
    while (i) *p++ = digits[--i];
    *p++ = '-';
    long pid = static_cast<long>(getpid());
    i = 0;
    do { digits[i++] = static_cast<char>('0' + pid % 10); pid /= 10; } while (pid && i < 20);
    while (i) *p++ = digits[--i];
    if (eventType) {
      // Tells apart events of the same process and second. Constant initialisation means no guard
      // is taken on entry.
      static std::atomic<long> events{0};
      long n = ++events;
      *p++ = '-';
      *p++ = 'e';
      i = 0;
      do { digits[i++] = static_cast<char>('0' + n % 10); n /= 10; } while (n && i < 20);
      while (i) *p++ = digits[--i];
    }
    *p = 0;
  }
  JoinPath(folder, reports, name);
  if (!folder[0] || (mkdir(folder, 0700) != 0 && errno != EEXIST)) return 0;
  JoinPath(file, folder, "report.txt");
  int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  if (eventType) {
    PutStr(fd, "event ");
    PutStr(fd, eventType);
    PutStr(fd, ": ");
    PutStr(fd, eventValue ? eventValue : "");
  } else {
    PutStr(fd, "signal ");
    PutInt(fd, sig);
    PutStr(fd, " ");
    PutStr(fd, SignalName(sig));
  }
  PutStr(fd, "\nrelease ");
  PutStr(fd, gState.release);
  PutStr(fd, "\nuser ");
  PutStr(fd, gState.user);
  PutStr(fd, "\ntags ");
  PutStr(fd, gState.tags);
  PutStr(fd, "\nconsent ");
  PutInt(fd, CrashUserConsent());
  PutStr(fd, "\nbacktrace:\n");
  void* frames[64];
  int depth = backtrace(frames, 64);
  // Unlike backtrace_symbols, this writes straight to the descriptor without calling malloc, whose
  // heap may be what broke.
  backtrace_symbols_fd(frames, depth, fd);
  PutStr(fd, "breadcrumbs:\n");
  int count = gState.crumbCount;
  // Index of the oldest record. Until the ring is full, head equals count and this is 0; once full
  // with head 7 it is (7 - 100 + 100) % 100 = 7, the slot to be overwritten next. Adding
  // kMaxCrumbs keeps the remainder from going negative.
  int first = (gState.crumbHead - count + kMaxCrumbs) % kMaxCrumbs;
  for (int i = 0; i < count; ++i) {
    PutStr(fd, gState.crumbs[(first + i) % kMaxCrumbs].line);
    PutStr(fd, "\n");
  }
  close(fd);
  for (int i = 0; i < gState.attachmentCount; ++i) {
    JoinPath(file, folder, BaseName(gState.attachments[i]));
    if (file[0]) CopyFileRaw(gState.attachments[i], file);
  }
  std::memcpy(gState.lastReport, folder, sizeof folder);
  return 1;
}

void OnFatalSignal(int sig) {
  WriteReport(sig);
  // The handler was reset on entry: raising again ends the process with the
  // same signal, so the parent sees how it died.
  raise(sig);
}

void InstallHandlers() {
  stack_t ss{};
  ss.ss_sp = gAltStack;
  ss.ss_size = sizeof gAltStack;
  // Lets a stack overflow be reported, as the handler needs a stack that is not exhausted. The
  // alternate stack counts for the calling thread only.
  sigaltstack(&ss, nullptr);
  struct sigaction sa{};
  sa.sa_handler = OnFatalSignal;
  // SA_RESETHAND puts back the default action on entry and SA_NODEFER leaves the signal unblocked,
  // so the raise in OnFatalSignal ends the process at once, and the same signal inside WriteReport
  // cannot re-enter the handler.
  sa.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (const auto& s : kCrashSignals) sigaction(s.number, &sa, nullptr);
  // The first backtrace loads the unwinder; do it now, not in the handler.
  void* frames[2];
  backtrace(frames, 2);
}

// Allocates, so only the consent writer uses it; CrashUserConsent, which reports call from the
// signal handler, formats the same path into a fixed buffer. Change both together.
std::string ConsentPath() { return std::string(gState.database) + "/user-consent"; }

void WriteConsent(int value) {
  if (!gState.database[0]) return;
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%d\n", value);
  SaveFileReplacing(ConsentPath().c_str(), text, static_cast<size_t>(n), nullptr);
}
}  // namespace

sentry_options_t* sentry_options_new() { return new sentry_options_s; }
void sentry_options_set_dsn(sentry_options_t* o, const char* v) { o->dsn = v ? v : ""; }
void sentry_options_set_release(sentry_options_t* o, const char* v) { o->release = v ? v : ""; }
void sentry_options_set_database_path(sentry_options_t* o, const char* v) {
  o->database = v ? v : "";
}
void sentry_options_set_handler_path(sentry_options_t* o, const char* v) { o->handler = v ? v : ""; }
void sentry_options_set_debug(sentry_options_t* o, int v) { o->debug = v; }
void sentry_options_set_require_user_consent(sentry_options_t* o, int v) { o->requireConsent = v; }
void sentry_options_add_attachment(sentry_options_t* o, const char* path) {
  if (path) o->attachments.emplace_back(path);
}

// Takes ownership of opts and frees it whether or not it succeeds. Attachments past the eighth are
// dropped. The buffers are filled before the handlers go in, since a signal may arrive right
// after.
int sentry_init(sentry_options_t* opts) {
  if (!opts) return 1;
  pthread_mutex_lock(&gState.lock);
  CopyText(gState.database, sizeof gState.database, opts->database.c_str());
  CopyText(gState.release, sizeof gState.release, opts->release.c_str());
  gState.attachmentCount = 0;
  for (const auto& a : opts->attachments) {
    if (gState.attachmentCount == kMaxAttachments) break;
    CopyText(gState.attachments[gState.attachmentCount++], kPathMax, a.c_str());
  }
  gState.consentRequired = opts->requireConsent;
  gState.hasServer = !opts->dsn.empty();
  pthread_mutex_unlock(&gState.lock);
  // The stored copy may be cut, so the original length is tested, and before opts is freed: 1023
  // characters are accepted, 1024 refused.
  bool usable = gState.database[0] && opts->database.size() < kPathMax;
  delete opts;
  if (!usable) return 1;
  mkdir(gState.database, 0700);
  chmod(gState.database, 0700);
  InstallHandlers();
  gState.running = true;
  return 0;
}

void sentry_close() {
  // The exchange lets one caller through, so a repeated close changes no signal action. The
  // buffers stay filled, and consent can still be read.
  if (!gState.running.exchange(false)) return;
  struct sigaction sa{};
  sa.sa_handler = SIG_DFL;
  for (const auto& s : kCrashSignals) sigaction(s.number, &sa, nullptr);
}

sentry_value_t sentry_value_new_object() {
  auto* v = new CrashValue;
  v->kind = CrashValue::kObject;
  return {v};
}

sentry_value_t sentry_value_new_string(const char* text) {
  auto* v = new CrashValue;
  v->kind = CrashValue::kString;
  v->text = text ? text : "";
  return {v};
}

sentry_value_t sentry_value_new_breadcrumb(const char* type, const char* message) {
  sentry_value_t crumb = sentry_value_new_object();
  if (type) sentry_value_set_by_key(crumb, "type", sentry_value_new_string(type));
  if (message) sentry_value_set_by_key(crumb, "message", sentry_value_new_string(message));
  return crumb;
}

// Takes ownership of value in every case: a refused one is freed, so the caller must not use or
// free it after either result.
int sentry_value_set_by_key(sentry_value_t object, const char* key, sentry_value_t value) {
  if (!object.node || object.node->kind != CrashValue::kObject || !key) {
    delete value.node;
    return 1;
  }
  for (auto& m : object.node->members) {
    if (m.first == key) {
      delete m.second;
      m.second = value.node;
      return 0;
    }
  }
  object.node->members.emplace_back(key, value.node);
  return 0;
}

// The returned text belongs to the object and is gone once that is freed or the key is set again.
// Missing keys and values that are not strings give null.
const char* CrashValueString(sentry_value_t object, const char* key) {
  if (!object.node || !key) return nullptr;
  for (auto& m : object.node->members)
    if (m.first == key && m.second && m.second->kind == CrashValue::kString)
      return m.second->text.c_str();
  return nullptr;
}

void sentry_set_user(sentry_value_t user) {
  const char* id = CrashValueString(user, "id");
  const char* name = CrashValueString(user, "username");
  pthread_mutex_lock(&gState.lock);
  std::snprintf(gState.user, sizeof gState.user, "id=%s username=%s", id ? id : "",
                name ? name : "");
  pthread_mutex_unlock(&gState.lock);
  // Freed last, because id and name point into it.
  delete user.node;
}

void sentry_set_tag(const char* key, const char* value) {
  if (!key) return;
  pthread_mutex_lock(&gState.lock);
  size_t n = std::strlen(gState.tags);
  std::snprintf(gState.tags + n, sizeof gState.tags - n, "%s%s=%s", n ? " " : "", key,
                value ? value : "");
  pthread_mutex_unlock(&gState.lock);
}

void sentry_add_breadcrumb(sentry_value_t crumb) {
  if (gState.running) {
    char stamp[32];
    time_t now = time(nullptr);
    tm utc;
    gmtime_r(&now, &utc);
    strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    auto field = [&](const char* key) {
      const char* v = CrashValueString(crumb, key);
      return v ? v : "";
    };
    pthread_mutex_lock(&gState.lock);
    Crumb& slot = gState.crumbs[gState.crumbHead];
    std::snprintf(slot.line, sizeof slot.line, "%s|%s|%s|%s|%s", stamp, field("type"),
                  field("category"), field("level"), field("message"));
    // Line breaks inside a message would split the report's one-line records.
    for (char* p = slot.line; *p; ++p)
      if (*p == '\r' || *p == '\n') *p = ' ';
    gState.crumbHead = (gState.crumbHead + 1) % kMaxCrumbs;
    if (gState.crumbCount < kMaxCrumbs) gState.crumbCount++;
    pthread_mutex_unlock(&gState.lock);
  }
  // The crumb was handed over, so it is freed even when the layer is not running.
  delete crumb.node;
}

void sentry_user_consent_give() { WriteConsent(1); }
void sentry_user_consent_revoke() { WriteConsent(0); }

// Gives 1 for given, 0 for revoked and -1 for unknown: no database, no readable file or another
// first character. The digit is the one WriteConsent saved.
int CrashUserConsent() {
  if (!gState.database[0]) return -1;
  char path[kPathMax + 16];
  std::snprintf(path, sizeof path, "%s/user-consent", gState.database);
  int fd = OpenRegularFd(path);
  if (fd < 0) return -1;
  char c = 0;
  ssize_t n = read(fd, &c, 1);
  close(fd);
  if (n != 1) return -1;
  return c == '1' ? 1 : c == '0' ? 0 : -1;
}

const char* CrashDatabasePath() { return gState.database; }

bool CrashReportServerConfigured() { return gState.running && gState.hasServer; }

// Returns how many records the ring holds, not how many fitted into out, so a caller cannot use it
// to count the copied lines.
int CrashBreadcrumbLines(char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  pthread_mutex_lock(&gState.lock);
  int count = gState.crumbCount;
  int first = (gState.crumbHead - count + kMaxCrumbs) % kMaxCrumbs;
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    const char* line = gState.crumbs[(first + i) % kMaxCrumbs].line;
    // Drop the time stamp: callers compare the rest.
    const char* rest = std::strchr(line, '|');
    rest = rest ? rest + 1 : line;
    int w = std::snprintf(out + used, static_cast<size_t>(size) - used, "%s\n", rest);
    if (w < 0 || used + static_cast<size_t>(w) >= static_cast<size_t>(size)) break;
    used += static_cast<size_t>(w);
  }
  pthread_mutex_unlock(&gState.lock);
  return count;
}

int CrashWriteReportNow(int signalNumber) { return WriteReport(signalNumber); }

int CrashCaptureEvent(const char* type, const char* value) {
  if (!gState.running) return 0;
  pthread_mutex_lock(&gState.lock);
  // The lock is held and not recursive, so WriteReport and what it calls must not take it. A null
  // type becomes empty text, since null would select the signal form.
  const int written = WriteReport(0, type ? type : "", value);
  pthread_mutex_unlock(&gState.lock);
  return written;
}
