// Seconds on the monotonic clock, for the engine's timings.
#pragma once

#include <ctime>

inline double EngineSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
