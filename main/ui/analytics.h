// The usage-statistics recorder (one per process): records appended to
// "analytics.txt" in the logs folder, the file handed over at a later start
// as "analytics_uploading.txt" and posted by a background thread when the
// user agreed to it and a server is set.
#pragma once

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "core/analyticsfields.h"

class Analytics {
public:
  struct Record {
    std::string name, type;
    AnalyticsFields fields;
  };

  Analytics();
  ~Analytics();  // shuts down when the file is still open
  Analytics(const Analytics&) = delete;
  Analytics& operator=(const Analytics&) = delete;

  // Takes the session and user ids and logs them; leaves the file alone.
  static void Start(Analytics* a);
  // Rotates the file when due, starts the upload of a waiting file, opens
  // the live file and writes the machine record.
  static void Upload(Analytics* a);
  // Writes the shutdown record and closes the file.
  static void Shutdown(Analytics* a);
  // One record, appended with one write; nothing while the file is closed.
  static void Write(Analytics* a, const char* name, const AnalyticsFields& fields, const char* type);
  // An "Event" record of `type` with the one field key: value (empty value
  // when null), or none without a key.
  static void Event(Analytics* a, const char* type, const char* key, const char* value);
  static void WriteMachineInfo(Analytics* a);

  // The text of one record written at `when` (local time).
  static std::string FormatRecord(const char* name, const AnalyticsFields& fields, const char* type,
                                  uint64_t sessionId, time_t when);
  // 100-ns ticks since 1601-01-01 of a calendar time; the date part is 0
  // for an impossible day, month or year 0.
  static int64_t Ticks(int year, int month, int day, int hour, int minute, int second);
  // The time of the first record of a statistics file as written; 0 when
  // no record's header can be read.
  static int64_t ReadFirstRecordTime(const char* path);
  // Whether the live file at `path` is due for upload at `now` (ticks).
  static bool RotationDue(const char* path, int64_t now);

  // The last 64 records reported (also while the file is closed), newest
  // last, for the tests of the code that reports.
  std::vector<Record> records;
  uint64_t userId = 0;
  uint64_t sessionId = 0;
  uint64_t sessionStart = 0;  // monotonic ticks at the machine record
  int file = -1;
  std::string processorName, systemVersion;
  // The folder of the files; empty means the logs folder.
  std::string folder;
  // The usage-data server's host; empty means QUILLMERE_USAGE_SERVER, and
  // without that nothing is ever sent.
  std::string uploadHost;

private:
  std::string PathOf(const char* name) const;
  std::recursive_mutex lock;
};

extern Analytics TheAnalytics;
// The number of solves run in this session; installed by the solver's
// floor at start-up (none: 0).
extern int (*AnalyticsSolveCount)();

// One upload of the waiting file, as the upload thread runs it.
struct AnalyticsUploadJob {
  std::string path;  // "analytics_uploading.txt"
  std::string host;  // empty: nothing is sent
  void (*sleepMs)(int ms) = nullptr;  // null: the real sleep
  int (*consent)() = nullptr;         // null: preference 499 ("(Ask)" without preferences)
};
constexpr int kAnalyticsUploadDelayMs = 42000;
// Waits, then by the consent: 1 with a host posts the file and deletes it
// after a 2xx answer; 0 deletes it unsent; anything else keeps it unsent.
// Returns 1 when the file was sent and deleted.
int RunAnalyticsUpload(const AnalyticsUploadJob& job);
// The request body: "user_data=" and the form-encoded text.
std::string AnalyticsUploadBody(const std::string& text);

// A compressor of repeated batches of field lists: a batch is written once,
// with "Repeated", when a different batch follows it.
class AnalyticsRepeat {
public:
  void Add(const AnalyticsFields& fields) { current.push_back(fields); }
  void Flush(Analytics* a, const char* name);
  int repeat = 0;
  std::vector<AnalyticsFields> current, previous;
};

extern AnalyticsRepeat ThePlanarTrackRepeat, TheGeoHTrackRepeat;
// Flushes the planar ("TrackPlanar") and then the hierarchy ("TrackGeoH")
// compressors; the file commands call it before they act.
void FlushTrackingRepeats();
