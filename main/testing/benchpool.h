// Benchmarks on 1 and 15 threads: one pool of 15 workers for the whole run,
// in use for n above 1, none (work on the calling thread) otherwise.
#pragma once

#include "core/base/globals.h"
#include "core/parallel.h"

inline void UseBenchThreads(int n) {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 15);
    return p;
  }();
  ThePool = n > 1 ? pool : nullptr;
}
