// Stand-in: the scene subsystem will own these.
#include "scene/stamps_standin.h"

#include <atomic>
#include <ctime>

int64_t CurrentTimeStamp() {
  static std::atomic<int64_t> last{0};
  // 100 ns ticks between 1601-01-01 and 1970-01-01.
  constexpr int64_t kEpochOffset = 116444736000000000LL;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  int64_t now = kEpochOffset + static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
  int64_t prev = last.load();
  int64_t next;
  do {
    next = now > prev ? now : prev + 1;
  } while (!last.compare_exchange_weak(prev, next));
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
  // Wrapping arithmetic: no overflow check, and no undefined behaviour.
  uint64_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<uint64_t>(*p++ - '0');
  if (negative) v = 0 - v;
  return static_cast<int64_t>(v);
}
