/*
 * Keeps the newest 64 usage records in memory and, while the log file is open, appends them to it
 * as text. Start settles the ids; Upload then renames a log that is too old or too big, hands a
 * waiting one to a background thread and opens the live file; Shutdown writes the last record and
 * closes it. The recursive lock guards the descriptor and the recent records. The upload thread
 * works from its own copy of the job and touches the waiting file, not the live one, so recording
 * goes on while it sleeps or sends.
 */
#include "ui/analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "core/base/buildinfo.h"
#include "core/encode.h"
#include "core/base/errorlog.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/randombytes.h"
#include "core/base/replacing.h"
#include "core/http.h"
#include "core/base/str.h"
#include "core/base/threadstart.h"
#include "core/base/version.h"
#include "platform/kernel.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/uid.h"

Analytics TheAnalytics;
int (*AnalyticsSolveCount)() = nullptr;
AnalyticsRepeat ThePlanarTrackRepeat, TheGeoHTrackRepeat;

namespace {

constexpr const char kLiveName[] = "analytics.txt";
constexpr const char kWaitingName[] = "analytics_uploading.txt";
constexpr const char kIdName[] = "analytics_id.txt";
constexpr int64_t kMaxLiveBytes = 1048576;
constexpr int64_t kMaxAgeTicks = 6048000000000LL;  // 7 days of 100 ns
constexpr int64_t kTicksPerDay = 864000000000LL;
// JulianDay(1601, 1, 1), the day from which Ticks counts.
constexpr int64_t kJulianDay1601 = 2305814;
constexpr const char kUploadPath[] = "usage-data-collection.php";

// Julian day number of a Gregorian date; 0 for an impossible one.
int64_t JulianDay(int y, int m, int d) {
  if (d < 1 || d > 31 || m < 1 || m > 12 || y == 0) return 0;
  // January and February count as months 10 and 11 of the year before, so a leap day falls at the
  // end of the counted year. For 1601-01-01: a is 1, yy 6400 and mm 10, and 1 + 306 + 2336000 +
  // 1600 - 64 + 16 - 32045 gives 2305814.
  const int64_t a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// The id file's first line: an id is 16 digits, so its first 64 bytes hold
// it whatever the file claims.
std::string FirstLine(const char* path, FileOpenResult* how) {
  std::string line;
  ReadFileStart(path, 64, &line, how);
  return line.substr(0, line.find('\n'));
}

// "model name" of /proc/cpuinfo, trimmed.
std::string ProcessorName() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // The file repeats this line for the logical processors; the first one found answers for the
    // machine.
    if (line.compare(0, 10, "model name") != 0) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) break;
    std::string name = line.substr(colon + 1);
    size_t b = name.find_first_not_of(" \t"), e = name.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : name.substr(b, e - b + 1);
  }
  return {};
}

// "major.minor.patch Linux" of the running kernel.
std::string SystemVersion() {
  int major = 0, minor = 0, patch = 0;
  utsname u{};
  // A release such as "6.8.0-45-generic" gives 6.8.0; parts that cannot be read stay 0.
  if (uname(&u) == 0) std::sscanf(u.release, "%d.%d.%d", &major, &minor, &patch);
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d %s", major, minor, patch, "Linux");
  return text;
}

double MemoryGiB() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  // totalram counts blocks of mem_unit bytes, so the product is in bytes.
  return static_cast<double>(info.totalram) * info.mem_unit / 1073741824.0;
}

// The installation's id, kept beside the statistics (made once, at random).
// Something that is no file of ours (a FIFO, a folder) keeps its place:
// the new id serves this session only.
uint64_t LoadUserId(const std::string& path) {
  unsigned long long id = 0;
  FileOpenResult how;
  // An id of 0 counts as none, so an empty or unreadable file leads to a new id.
  if (std::sscanf(FirstLine(path.c_str(), &how).c_str(), "%llx", &id) == 1 && id) return id;
  // No secret: without random bytes the clock and the process tell
  // installations apart well enough, and no id is kept from them.
  const bool drawn = FillRandomBytes(&id, sizeof id);
  // The process number sits above the low 40 bits, so two processes that read the same clock value
  // still get different ids.
  if (!drawn) id = static_cast<unsigned long long>(MonotonicTicks()) ^ (static_cast<uint64_t>(getpid()) << 40);
  // Never 0, which the check above and Start both take for a missing id.
  id |= 1;
  if (how == FileOpenResult::kSkipped || !drawn) return id;
  char text[24];
  const int n = std::snprintf(text, sizeof text, "%llx\n", id);
  SaveFileReplacing(path.c_str(), text, static_cast<size_t>(n), nullptr, 0600);
  return id;
}

void RealSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Preference 499; without the preferences the user has not answered.
int ConsentPreference() { return TheWFPrefs ? PrefInt(kPrefUploadConsent) : -1; }

int64_t NowTicks() {
  SYSTEMTIME t{};
  GetSystemTime(&t);
  // GetSystemTime gives UTC; a millisecond is 10000 ticks of 100 ns.
  return Analytics::Ticks(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond) +
         static_cast<int64_t>(t.wMilliseconds) * 10000;
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

Analytics::Analytics() = default;

Analytics::~Analytics() {
  if (file >= 0) Shutdown(this);
}

std::string Analytics::PathOf(const char* name) const {
  // The object's own folder goes before the logs folder. With neither, the path is empty, and
  // Start and Upload test for that before they touch a file.
  std::string dir = !folder.empty() ? folder : (LogsFolder ? LogsFolder : "");
  if (dir.empty()) return {};
  if (dir.back() != '/') dir += '/';
  return dir + name;
}

void Analytics::Start(Analytics* a) {
  a->sessionId = static_cast<uint64_t>(CurrentTimeStamp());
  std::string idPath = a->PathOf(kIdName);
  // An id set beforehand is kept; without a folder it stays 0.
  if (!a->userId && !idPath.empty()) a->userId = LoadUserId(idPath);
  char text[256];
  std::snprintf(text, sizeof text, "Starting Quillmere %s Build %d.\nUserID: %llx\nSessionID: %llx\n",
                kVersionYear, kVersionNumber, static_cast<unsigned long long>(a->userId),
                static_cast<unsigned long long>(a->sessionId));
  if (TheErrorLog) ErrorLog::Log(TheErrorLog, text);
}

int64_t Analytics::Ticks(int year, int month, int day, int hour, int minute, int second) {
  // For 1601-01-02 00:00:01 this is one day, 864000000000, plus one second, 10000000.
  return (JulianDay(year, month, day) - kJulianDay1601) * kTicksPerDay +
         (hour * 3600LL + minute * 60 + second) * 10000000LL;
}

// Tries the first line of each block, where blocks are parted by blank lines as FormatRecord
// writes them, and stops at the first that holds a time. A block with an unreadable header is
// passed over.
int64_t Analytics::ReadFirstRecordTime(const char* path) {
  FILE* f = OpenRegularFile(path);
  if (!f) return 0;
  char line[256];
  bool recordStart = true;
  int64_t result = 0;
  while (std::fgets(line, sizeof line, f)) {
    const bool blank = line[0] == '\r' || line[0] == '\n';
    if (recordStart && !blank) {
      int y, mo, d, h, mi, s;
      // Skips the record's name up to the colon, then needs all six numbers: "Event:
      // 2024-05-01T09:30:00+0200" yields 2024, 5, 1, 9, 30, 0.
      if (std::sscanf(line, "%*[^:]: %d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s) == 6) {
        result = Ticks(y, mo, d, h, mi, s);
        break;
      }
    }
    recordStart = blank;
  }
  // A time read past a failed read could be any record's.
  if (std::ferror(f)) {
    SayReadFailed(path, errno, "its first record's time is not known");
    result = 0;
  }
  std::fclose(f);
  return result;
}

bool Analytics::RotationDue(const char* path, int64_t now) {
  struct stat st {};
  // A missing or empty log has nothing to send, so it stays in place.
  if (stat(path, &st) != 0 || st.st_size == 0) return false;
  // Size decides before age, which spares opening a big file. A log of exactly 1048576 bytes is
  // not yet too big.
  if (st.st_size > kMaxLiveBytes) return true;
  const int64_t first = ReadFirstRecordTime(path);
  // An unknown time (0) must not count as age: measured from 1601, it would make the log look
  // centuries old.
  return first != 0 && now - first > kMaxAgeTicks;
}

std::string Analytics::FormatRecord(const char* name, const AnalyticsFields& fields, const char* type,
                                    uint64_t sessionId, time_t when) {
  tm local{};
  localtime_r(&when, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string out;
  out.append(name ? name : "").append(": ").append(stamp).append("\n");
  if (type) out.append("Type: ").append(type).append("\n");
  char session[40];
  std::snprintf(session, sizeof session, "SessionID: %llx\n", static_cast<unsigned long long>(sessionId));
  out += session;
  for (const auto& f : fields.fields) out.append(f.first).append(": ").append(f.second).append("\n");
  // The blank line ends the record; ReadFirstRecordTime relies on it to find where the next one
  // starts.
  out += "\n";
  return out;
}

// Holds the lock throughout, so records from several threads reach the memory list and the file in
// the same order. The lock is recursive because Shutdown calls this while holding it.
void Analytics::Write(Analytics* a, const char* name, const AnalyticsFields& fields, const char* type) {
  std::lock_guard<std::recursive_mutex> hold(a->lock);
  // The oldest goes first, so the list never grows past 64.
  if (a->records.size() >= 64) a->records.erase(a->records.begin());
  a->records.push_back(Record{name ? name : "", type ? type : "", fields});
  // Before Upload and after Shutdown the record is kept in memory only.
  if (a->file < 0) return;
  const std::string text = FormatRecord(name, fields, type, a->sessionId, std::time(nullptr));
  if (write(a->file, text.data(), text.size()) < 0) {
    // A failed write is dropped: statistics never stop the program.
  }
}

void Analytics::Event(Analytics* a, const char* type, const char* key, const char* value) {
  AnalyticsFields fields;
  if (key) fields.AddText(key, value);
  Write(a, "Event", fields, type);
}

void Analytics::WriteMachineInfo(Analytics* a) {
  // Shutdown measures the session's length from here, so this has to run before it.
  a->sessionStart = MonotonicTicks();
  a->processorName = ProcessorName();
  if (a->processorName.empty()) a->processorName = "Unknown processor";
  a->systemVersion = SystemVersion();
  AnalyticsFields f;
  f.AddText("Machine", sizeof(void*) == 8 ? "Linux64" : "Linux32");
  f.AddInt("Threads", static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
  f.AddText("AppleType", a->processorName.c_str());
  f.Add("RAM-GB", "%.1lf", MemoryGiB());
  f.AddText("OSVersion", a->systemVersion.c_str());
  char id[24];
  std::snprintf(id, sizeof id, "%llx", static_cast<unsigned long long>(a->userId));
  f.AddText("ID", id);
  f.AddText("QuillmereMarketing", kVersionYear);
  f.AddText("QuillmereVersion", kVersionFull);
  f.AddText("Compiled", (std::string(kBuildDate) + " " + kBuildTime).c_str());
  Write(a, "MachineInfo", f, nullptr);
}

void Analytics::Upload(Analytics* a) {
  const std::string live = a->PathOf(kLiveName), waiting = a->PathOf(kWaitingName);
  if (live.empty()) return;
  // The rename must come before the live file is opened below; otherwise the new session's records
  // would follow the descriptor into the waiting file. It also replaces an earlier waiting log, so
  // there is at most one.
  if (RotationDue(live.c_str(), NowTicks())) std::rename(live.c_str(), waiting.c_str());
  // Tests for the file itself rather than the rename's result, so a log left by an earlier session
  // is tried again.
  if (FileExists(waiting)) {
    chmod(waiting.c_str(), 0600);
    AnalyticsUploadJob job;
    job.path = waiting;
    job.host = a->uploadHost;
    if (job.host.empty()) {
      const char* env = std::getenv("QUILLMERE_USAGE_SERVER");
      if (env) job.host = env;
    }
    // Refused, the waiting log stays for the next upload.
    StartThread("sending the usage log", [job] { RunAnalyticsUpload(job); });
  }
  // Usage data is the user's own: nobody else may read it.
  int fd = OpenRegularFd(live.c_str(), nullptr, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (fd < 0) return;
  // The mode given at opening applies only to a new file; this also narrows one that already
  // existed.
  fchmod(fd, 0600);
  {
    std::lock_guard<std::recursive_mutex> hold(a->lock);
    a->file = fd;
  }
  WriteMachineInfo(a);
}

void Analytics::Shutdown(Analytics* a) {
  std::lock_guard<std::recursive_mutex> hold(a->lock);
  // A second call ends here, so the destructor may follow an explicit shutdown.
  if (a->file < 0) return;
  AnalyticsFields f;
  f.Add("DurationMin", "%.1f", (MonotonicTicks() - a->sessionStart) * SecondsPerTick() / 60.0);
  f.AddInt("Solves", AnalyticsSolveCount ? AnalyticsSolveCount() : 0);
  // Must precede the close, since Write skips the file once the descriptor is -1.
  Write(a, "Shutdown", f, nullptr);
  close(a->file);
  a->file = -1;
}

std::string AnalyticsUploadBody(const std::string& text) {
  Str encoded;
  FormEncode(text.c_str(), encoded);
  return std::string("user_data=") + encoded.Text();
}

int RunAnalyticsUpload(const AnalyticsUploadJob& job) {
  (job.sleepMs ? job.sleepMs : RealSleep)(kAnalyticsUploadDelayMs);
  // Asked after the wait, so an answer the user gives during those 42 seconds still counts.
  const int consent = job.consent ? job.consent() : ConsentPreference();
  if (consent == 0) {
    unlink(job.path.c_str());
    return 0;
  }
  // "(Ask)" and any other answer send nothing, and so does a missing server.
  if (consent != 1 || job.host.empty()) return 0;
  FILE* in = OpenRegularFile(job.path.c_str());
  if (!in) return 0;
  std::string text;
  char chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) text.append(chunk, n);
  // Half a log is not sent: the file stays for a later try.
  if (std::ferror(in)) {
    SayReadFailed(job.path.c_str(), errno, "it was kept and not sent");
    std::fclose(in);
    return 0;
  }
  std::fclose(in);
  const std::string body = AnalyticsUploadBody(text);
  HttpClient client;
  client.sendChunk = 1024;
  char* answer = client.Post(kUploadPath, body.c_str(), job.host.c_str(), nullptr);
  // Only a 2xx answer gives a body; anything else keeps the file for later.
  if (!answer) return 0;
  std::free(answer);
  // Deleted only after the server accepted it; on the failed paths above, the file is left for the
  // next start.
  unlink(job.path.c_str());
  return 1;
}

// Ends the current batch and compares it with the last one. Batches A, A, B write nothing for the
// first two flushes; the third writes A with "Repeated" 2 and holds B back with a count of 1. The
// last batch is therefore written only when a different one, possibly empty, is flushed after it.
void AnalyticsRepeat::Flush(Analytics* a, const char* name) {
  if (current == previous) {
    current.clear();
    ++repeat;
    return;
  }
  for (AnalyticsFields& f : previous) {
    // The added field changes the stored batch, which is harmless because it is replaced right
    // after the loop.
    f.AddInt("Repeated", repeat);
    Analytics::Write(a, name, f, nullptr);
  }
  previous = std::move(current);
  current.clear();
  repeat = 1;
}

void FlushTrackingRepeats() {
  ThePlanarTrackRepeat.Flush(&TheAnalytics, "TrackPlanar");
  TheGeoHTrackRepeat.Flush(&TheAnalytics, "TrackGeoH");
}
