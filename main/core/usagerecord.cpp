#include "core/usagerecord.h"

#include <atomic>

namespace {
// Readers on the fetcher's threads record while start-up may still install.
std::atomic<UsageRecorder> recorder{nullptr};
}  // namespace

void InstallUsageRecorder(UsageRecorder r) { recorder.store(r); }

void RecordUsage(const char* name, const AnalyticsFields& fields) {
  if (UsageRecorder r = recorder.load()) r(name, fields, nullptr);
}

void RecordUsageEvent(const char* type, const char* key, const char* value) {
  UsageRecorder r = recorder.load();
  if (!r) return;
  AnalyticsFields fields;
  fields.AddText(key, value);
  r("Event", fields, type);
}
