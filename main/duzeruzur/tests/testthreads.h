// Threads for the tests: a pool of fifteen threads (its workers live as
// long as the process), a scope that makes it (or no pool) the program's
// pool, and a worker run while this thread serves the send queue.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "platform/message.h"

inline ParallelPool* Pool15() {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool;
    ParallelPool::Init(p, 15);
    return p;
  }();
  return pool;
}

// Runs the body with ThePool set to `pool` (null: no pool).
template <class F>
void WithPool(ParallelPool* pool, F body) {
  ParallelPool* old = ThePool;
  ThePool = pool;
  body();
  ThePool = old;
}

// Runs body on a new thread while this (the main) thread serves the send
// queue, for at most a minute; the number of calls served, or -1 when the
// worker did not finish (it is then left running).
template <class F>
int RunOnWorkerServing(F body) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    body();
    done = true;
  });
  int served = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    served += ServeSendQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!done) {
    worker.detach();
    return -1;
  }
  worker.join();
  return served;
}
