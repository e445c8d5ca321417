// Time stamps and decimal parsing: no scene needed, so the preset store links
// these alone.
#include "scene/types/uid.h"

#include <cstdint>

#include <sys/time.h>

#include <atomic>

namespace {
// Seconds from 1601-01-01 to 1970-01-01: the Julian day numbers of the two
// dates, 134774 days apart.
constexpr int32_t kJulianDay1970 = 2440588;
constexpr int32_t kJulianDay1601 = 2305814;

int64_t EpochOffsetSeconds() {
  static const int64_t offset = static_cast<int64_t>(kJulianDay1970 - kJulianDay1601) * 86400;
  return offset;
}

// Shared by every thread: the compare-and-swap below makes the increase
// strict even when two threads read the same microsecond.
std::atomic<int64_t> gLastStamp{0};
}  // namespace

int64_t LastTimeStamp() { return gLastStamp.load(); }

int64_t CurrentTimeStamp() {
  const int64_t offset = EpochOffsetSeconds();
  timeval tv;
  gettimeofday(&tv, nullptr);
  const int64_t t = (offset + static_cast<int64_t>(tv.tv_sec)) * 10000000 + static_cast<int64_t>(tv.tv_usec) * 10;
  int64_t last = gLastStamp.load();
  int64_t next;
  do {
    next = t > last ? t : last + 1;
  } while (!gLastStamp.compare_exchange_weak(last, next));
  return next;
}

int64_t ParseDecimalInt(const char* text) {
  if (!text) return 0;
  const char* p = text;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  // The text comes from files and peers: a run of digits too long for 64
  // bits saturates at the nearest end instead of wrapping to a stranger
  // number.
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  uint64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    uint64_t d = static_cast<uint64_t>(*p - '0');
    v = v > (limit - d) / 10 ? limit : v * 10 + d;
  }
  if (negative) return v == limit ? INT64_MIN : -static_cast<int64_t>(v);
  return static_cast<int64_t>(v);
}
