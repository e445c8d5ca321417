// The thread pool and the task queues.
#include "core/parallel.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

#include "core/base/assert.h"
#include "core/base/globals.h"
#include "core/spinlock.h"
#include "platform/kernel.h"
#include "platform/message.h"

int PoolThreadCount = 0;

namespace {

// ------------------------------------------------ waiting

// Waits for one signal of `sem`. On the main thread the window layer's wait
// keeps serving the cross-thread send queue: a worker of ours may be sending
// to the main thread (an assertion report) and would otherwise never return.
void WaitServing(HANDLE sem) {
  WaitForSingleObject(sem, INFINITE);
}

void Signal(HANDLE sem, int times) {
  if (times <= 0) return;
  ReleaseSemaphore(sem, times, nullptr);
}

// The pool whose range this thread is running or waiting for: a range
// started from there runs on the caller (waiting for the token would wait
// for itself).
thread_local ParallelPool* tInsidePool = nullptr;

void PoolWorkerEntry(void* arg) { ParallelPool::WorkerMain(static_cast<ParallelPool*>(arg)); }

[[maybe_unused]] const int kProcessorsAtLoad = CountProcessors();

}  // namespace

int CountProcessors() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  NumProcessors = n > 0 ? static_cast<int>(n) : 1;
  return NumProcessors;
}

int PoolThreadsForPreference(int preference, int processors) {
  switch (preference) {
    case 1: return processors;
    case 2: return 1;
    case 3: return processors / 2;
    case 4: return processors * 3 / 2;
    default: return -1;  // 0 disables the pool
  }
}

// ------------------------------------------------ ParallelPool

namespace {

// How long an idle thread spins before it sleeps: a back-to-back range
// then costs no wake-up, and an idle pool keeps no core busy for longer.
constexpr auto kSpinBeforeSleep = std::chrono::microseconds(100);

class SpinDeadline {
public:
  SpinDeadline() : end(std::chrono::steady_clock::now() + kSpinBeforeSleep) {}
  // Pauses once; false once the time is up (the clock is read every 64).
  bool Pause() {
    CpuPause();
    if ((++spins & 63) != 0) return true;
    return std::chrono::steady_clock::now() < end;
  }
  // True every 256th pause: when a waiting main thread serves its queue.
  bool Every256() const { return (spins & 255) == 0; }

private:
  std::chrono::steady_clock::time_point end;
  unsigned spins = 0;
};

// The caller sleeping on range `gen` is woken once. The last chunk of an
// earlier range may get here late, when the caller already sleeps on a
// later one: the generation keeps it from waking that caller early.
void WakeSleepingCaller(ParallelPool* pool, uint32_t gen) {
  uint32_t asleep = gen;
  if (pool->callerAsleep.compare_exchange_strong(asleep, 0)) Signal(pool->done, 1);
}

// `n` more indices of range `gen` of `total` indices ended.
void CountFinished(ParallelPool* pool, uint32_t gen, int n, int total) {
  if (pool->finished.fetch_add(n) + n == total) WakeSleepingCaller(pool, gen);
}

// The next chunk of range `gen` of `total` indices: its start in *start and
// its size, 0 when the range has none left (or is over: a worker late from
// an earlier range takes nothing). After a failure the rest is given up at
// once and counted as ended.
int ClaimChunk(ParallelPool* pool, uint32_t gen, int total, int* start) {
  uint64_t v = pool->claim.load(std::memory_order_acquire);
  for (;;) {
    if (static_cast<uint32_t>(v >> 32) != gen) return 0;
    int offset = static_cast<int>(v & 0xffffffffu);
    if (offset >= total) return 0;
    const uint64_t genBits = static_cast<uint64_t>(gen) << 32;
    if (pool->failed.load()) {
      if (pool->claim.compare_exchange_weak(v, genBits | static_cast<uint32_t>(total))) {
        CountFinished(pool, gen, total - offset, total);
        return 0;
      }
      continue;
    }
    int q = pool->quantum.load(std::memory_order_relaxed);
    int n = q < total - offset ? q : total - offset;
    if (pool->claim.compare_exchange_weak(v, genBits | static_cast<uint32_t>(offset + n))) {
      *start = pool->first.load(std::memory_order_relaxed) + offset;
      return n;
    }
  }
}

// Takes and runs chunks of range `gen` until none are left. The job fields
// read here may already belong to a later range; a chunk is only taken when
// the claim, made after reading them, still names `gen`, which keeps the
// range (and so the fields) from ending meanwhile.
void RunChunks(ParallelPool* pool, uint32_t gen, int threadIndex) {
  ParallelTask* task = pool->task.load(std::memory_order_acquire);
  const int total = pool->count.load(std::memory_order_acquire);
  int start = 0;
  for (int n; (n = ClaimChunk(pool, gen, total, &start)) > 0;) {
    try {
      task->Run(start, n, threadIndex);
    } catch (...) {
      // Handed to the caller's Run, which rethrows it.
      if (!pool->failed.exchange(true)) pool->failure = std::current_exception();
    }
    CountFinished(pool, gen, n, total);
  }
}

// A worker between ranges: spins on the generation, then sleeps on it.
uint32_t AwaitGeneration(ParallelPool* pool, uint32_t seen) {
  uint32_t gen;
  SpinDeadline spin;
  while ((gen = pool->generation.load(std::memory_order_acquire)) == seen)
    if (!spin.Pause()) break;
  if (gen != seen) return gen;
  pool->sleepers.fetch_add(1);
  while ((gen = pool->generation.load()) == seen) pool->generation.wait(seen);
  pool->sleepers.fetch_sub(1);
  return gen;
}

// Wakes the sleeping workers for range `gen` once, while it has chunks left
// for them. Every worker that enters a range asks, not only those that were
// spinning: one that counted itself a sleeper just after the caller looked,
// and then found the new range without sleeping, is the only one left to
// wake the rest.
void WakeSleepers(ParallelPool* pool, uint32_t gen) {
  if (pool->sleepers.load() == 0) return;
  const uint64_t claim = pool->claim.load(std::memory_order_acquire);
  if (static_cast<uint32_t>(claim >> 32) != gen ||
      static_cast<int>(claim & 0xffffffffu) >= pool->count.load(std::memory_order_relaxed))
    return;
  uint32_t woken = pool->wokenFor.load(std::memory_order_relaxed);
  if (woken != gen && pool->wokenFor.compare_exchange_strong(woken, gen)) pool->generation.notify_all();
}

// The caller after its own chunks: spins until the range has ended, then
// sleeps on `done`. On the main thread both keep serving the window layer's
// send queue: a worker may be sending to it (an assertion report).
void AwaitRange(ParallelPool* pool, uint32_t gen, int total) {
  const bool main = IsMainThread();
  SpinDeadline spin;
  while (pool->finished.load(std::memory_order_acquire) != total) {
    if (main && spin.Every256()) ServeSendQueue();
    if (!spin.Pause()) break;
  }
  if (pool->finished.load(std::memory_order_acquire) == total) return;
  pool->callerAsleep.store(gen);
  // Ended meanwhile: when the flag is still ours no signal comes; when the
  // last chunk took it, its signal must be consumed.
  uint32_t asleep = gen;
  if (pool->finished.load() == total && pool->callerAsleep.compare_exchange_strong(asleep, 0))
    return;
  WaitServing(pool->done);
}

}  // namespace

void ParallelPool::Init(ParallelPool* pool, int requested) {
  int processors = CountProcessors();
  int n = requested < processors ? requested : processors;
  if (n < 0) n = 0;
  pool->threads = n;
  PoolThreadCount = n;
  pool->started.store(0);
  pool->busy = 0;
  pool->jobToken = CreateSemaphore(nullptr, 1, 1, nullptr);
  pool->done = CreateSemaphore(nullptr, 0, 0x7fffffff, nullptr);
  // The caller of Run is thread 0.
  // A worker the system refuses leaves its chunks to the others and the
  // caller; the first refusal ends the starts.
  for (int i = 1; i < n && _beginthread(PoolWorkerEntry, 0, pool, "the thread pool") == 0; i++) {
  }
}

void ParallelPool::Run(ParallelPool* pool, ParallelTask* task, int first, int nquant,
                       int quantum) {
  QM_ASSERT(nquant >= 0);
  if (nquant == 0) return;
  // One chunk gains nothing from the pool: handed out, a worker still
  // spinning from the last range could take it while the caller waits.
  if (!pool || pool->threads <= 0 || nquant <= quantum || tInsidePool == pool) {
    task->Run(first, nquant, 0);
    return;
  }
  // Uncontended, the token costs no wait (and no serving round).
  if (WaitForSingleObject(pool->jobToken, 0) != WAIT_OBJECT_0) WaitServing(pool->jobToken);
  ParallelPool* outer = tInsidePool;
  tInsidePool = pool;
  int threads = pool->threads;
  if (quantum == 0)
    quantum = static_cast<int>((static_cast<unsigned>(nquant) + threads - 1) / threads);
  pool->busy = 1;
  // The claim names the new range before any job field changes. A worker
  // late from the last range reads the fields, then the claim: when it sees
  // a new task or count it also sees the new claim, and takes nothing.
  // (Were the claim still the old one with a new, larger count, it would
  // take a chunk of this range under the old one and count it here, so
  // this range would never see its count come out exact.)
  // Never 0 when it wraps: 0 is "no range" to the caller's sleep flag.
  uint32_t gen = pool->generation.load(std::memory_order_relaxed) + 1;
  if (gen == 0) gen = 1;
  pool->claim.store(static_cast<uint64_t>(gen) << 32, std::memory_order_release);
  pool->task.store(task, std::memory_order_release);
  pool->first.store(first, std::memory_order_relaxed);
  pool->count.store(nquant, std::memory_order_release);
  pool->quantum.store(quantum, std::memory_order_relaxed);
  pool->finished.store(0, std::memory_order_relaxed);
  pool->failed.store(false, std::memory_order_relaxed);
  pool->generation.store(gen);
  // A wake-all is a system call (an interrupt to every sleeper's core): a
  // worker that was spinning makes it, off the caller's path, and the
  // caller only when every worker sleeps (every one that started: a thread
  // that could not be made never does). Only when there is a chunk for one.
  if (nquant > quantum && threads > 1 && pool->sleepers.load() == pool->started.load()) {
    pool->wokenFor.store(gen, std::memory_order_relaxed);
    pool->generation.notify_all();
  }
  RunChunks(pool, gen, 0);
  AwaitRange(pool, gen, nquant);
  std::exception_ptr failure = pool->failure;
  pool->failure = nullptr;
  pool->busy = 0;
  tInsidePool = outer;
  Signal(pool->jobToken, 1);
  if (failure) std::rethrow_exception(failure);
}

bool ParallelPool::InsideRange() { return tInsidePool != nullptr; }

void ParallelPool::WorkerMain(ParallelPool* pool) {
  // 1 .. threads - 1: the caller is 0.
  const int threadIndex = pool->started.fetch_add(1) + 1;
  tInsidePool = pool;
  for (uint32_t seen = 0;;) {
    seen = AwaitGeneration(pool, seen);
    WakeSleepers(pool, seen);
    RunChunks(pool, seen, threadIndex);
  }
}

// ------------------------------------------------ WorkBuffer

void WorkBuffer::Init(int n) {
  if (n > 0) {
    data = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(n), 1));
    QM_ASSERT(data != nullptr);
    len = n;
  }
  InitRecursiveMutex(&lock);
  lockMade = true;
  ready = CreateSemaphore(nullptr, n > 0 ? n : 0, 0x7fffffff, nullptr);
}

WorkBuffer::~WorkBuffer() {
  if (ready) CloseHandle(ready);
  if (lockMade) pthread_mutex_destroy(&lock);
  std::free(data);
}
