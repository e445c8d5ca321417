// Process pools by thread count for the solver core's tests and benchmarks.
// Pool workers never end, so each pool is made once and kept; the table is
// never destroyed either, so the pools stay reachable to the end (a table
// destroyed at exit left them to the leak checker).
#pragma once

#include <map>

#include "core/base/globals.h"
#include "core/parallel.h"

// The pool of `threads` threads; null for 0 (no pool: every range runs on
// its caller).
inline ParallelPool* TestPoolOf(int threads) {
  static auto* pools = new std::map<int, ParallelPool*>;
  if (threads == 0) return nullptr;
  ParallelPool*& p = (*pools)[threads];
  if (!p) {
    p = new ParallelPool;
    ParallelPool::Init(p, threads);
  }
  return p;
}

// Runs with ThePool set to the pool of `threads` threads (0: none) and puts
// the previous pool back at the end of the scope.
class UsePool {
 public:
  explicit UsePool(int threads) : saved_(ThePool) { ThePool = TestPoolOf(threads); }
  ~UsePool() { ThePool = saved_; }
  UsePool(const UsePool&) = delete;
  UsePool& operator=(const UsePool&) = delete;

 private:
  ParallelPool* saved_;
};
