// Pools of 1 and 15 threads for the planar image tests. A pool's workers
// never end, so each is started once per process.
#pragma once

#include "core/parallel.h"

inline ParallelPool* TestPool(int threads) {
  static ParallelPool one, fifteen;
  static bool started = false;
  if (!started) {
    ParallelPool::Init(&one, 1);
    ParallelPool::Init(&fifteen, 15);
    started = true;
  }
  return threads == 1 ? &one : &fifteen;
}
