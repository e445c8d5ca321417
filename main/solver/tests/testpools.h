// Process pools by thread count for the solver core's tests and benchmarks.
// Pool workers never end, so each pool is made once and kept.
#pragma once

#include <map>

#include "core/parallel.h"

// The pool of `threads` threads; null for 0 (no pool: every range runs on
// its caller).
inline ParallelPool* TestPoolOf(int threads) {
  static std::map<int, ParallelPool*> pools;
  if (threads == 0) return nullptr;
  ParallelPool*& p = pools[threads];
  if (!p) {
    p = new ParallelPool;
    ParallelPool::Init(p, threads);
  }
  return p;
}
