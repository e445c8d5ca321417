// The usage-statistics recorder (one per process).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The fields of one record, in the order of addition.
struct AnalyticsFields {
  void Add(const char* key, const char* value) { fields.emplace_back(key, value); }
  std::vector<std::pair<std::string, std::string>> fields;
};

class Analytics {
public:
  // One record. The statistics file is not built yet: the records are kept
  // in memory (the last 64), where tests read them.
  struct Record {
    std::string name, type;
    AnalyticsFields fields;
  };
  static void Write(Analytics* a, const char* name, const AnalyticsFields& fields, const char* type);
  std::vector<Record> records;
  static void Start(Analytics* a);     // opens the statistics file, writes the start record
  static void Upload(Analytics* a);    // hands the previous run's file to the upload thread
  static void Shutdown(Analytics* a);  // writes the shutdown record, closes the file
  uint64_t userId = 0;
  uint64_t sessionId = 0;
};

extern Analytics TheAnalytics;
