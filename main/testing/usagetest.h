// The usage records a test's code writes: installs a recorder that keeps
// them, and none again when it goes.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/usagerecord.h"

class UsageCapture {
 public:
  struct Record {
    std::string name, type;
    AnalyticsFields fields;
  };
  UsageCapture() {
    std::lock_guard<std::mutex> hold(Lock());
    Kept().clear();
    InstallUsageRecorder(Keep);
  }
  ~UsageCapture() { InstallUsageRecorder(nullptr); }
  UsageCapture(const UsageCapture&) = delete;
  UsageCapture& operator=(const UsageCapture&) = delete;

  // The records of that name (an event's: of that type), in order.
  std::vector<Record> Named(const char* name) const {
    std::lock_guard<std::mutex> hold(Lock());
    std::vector<Record> out;
    for (const Record& r : Kept())
      if (r.name == name || (r.name == "Event" && r.type == name)) out.push_back(r);
    return out;
  }
  // The same records each as one line: the name, then keys and values.
  std::vector<std::string> Lines(const char* name) const {
    std::vector<std::string> out;
    for (const Record& r : Named(name)) {
      std::string line = name;
      for (int k = 0; k < r.fields.Count(); ++k) line += std::string(" ") + r.fields.Key(k) + " " + r.fields.Value(k);
      out.push_back(line);
    }
    return out;
  }

 private:
  static std::vector<Record>& Kept() {
    static std::vector<Record> records;
    return records;
  }
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static void Keep(const char* name, const AnalyticsFields& fields, const char* type) {
    std::lock_guard<std::mutex> hold(Lock());
    Kept().push_back(Record{name ? name : "", type ? type : "", fields});
  }
};
