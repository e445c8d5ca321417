// The usage-statistics recorder (one per process).
#pragma once

#include <cstdint>

class Analytics {
public:
  static void Start(Analytics* a);     // opens the statistics file, writes the start record
  static void Upload(Analytics* a);    // hands the previous run's file to the upload thread
  static void Shutdown(Analytics* a);  // writes the shutdown record, closes the file
  uint64_t userId = 0;
  uint64_t sessionId = 0;
};

extern Analytics TheAnalytics;
