// Stand-in: see the header.
#include "tracker/peelstats_standin.h"

#include <mutex>

namespace {
std::mutex gLock;
AnalyticsFields gLast;
}  // namespace

const AnalyticsFields& LastAutoTrackRecord() { return gLast; }

void KeepAutoTrackRecord(const char*, const AnalyticsFields& fields) {
  std::lock_guard<std::mutex> guard(gLock);
  // Each call replaces the record kept before, so only the latest survives; the record name is not
  // stored.
  gLast = fields;
}
