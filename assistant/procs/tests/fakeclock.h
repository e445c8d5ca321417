// A wall clock that the date and timer tests set by hand, under a time zone
// with summer time given as a POSIX rule (no zone files needed).
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

#include "assistant/procs/datetime.h"

constexpr const char* kTestZone = "EST5EDT,M3.2.0,M11.1.0";

class FakeClock {
 public:
  explicit FakeClock(const char* zone = kTestZone) {
    const char* old = std::getenv("TZ");
    hadZone = old != nullptr;
    if (old) oldZone = old;
    setenv("TZ", zone, 1);
    tzset();
    SetWallClock(Read);
    SetElapsedClock(Elapsed);
  }
  ~FakeClock() {
    SetWallClock(nullptr);
    SetElapsedClock(nullptr);
    if (hadZone)
      setenv("TZ", oldZone.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  // Local wall-clock time in the zone, reached as time passes (the elapsed
  // clock moves with it, forward or back).
  static void SetLocal(int year, int month, int day, int hour, int minute, int second = 0) {
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    SetUtcSeconds(mktime(&t));
  }
  static void SetUtcSeconds(int64_t seconds) {
    elapsed += static_cast<double>(seconds - now);
    now = seconds;
  }
  static void AdvanceMinutes(int minutes) { SetUtcSeconds(now + minutes * 60); }
  // The wall clock set by hand: no time passes.
  static void SetWallClockBackMinutes(int minutes) { now -= minutes * 60; }
  static int64_t Seconds() { return now; }

 private:
  static void Read(int64_t* seconds, int32_t* nanoseconds) {
    *seconds = now;
    *nanoseconds = 0;
  }
  static double Elapsed() { return elapsed; }
  static inline int64_t now = 0;
  static inline double elapsed = 0;
  bool hadZone = false;
  std::string oldZone;
};
