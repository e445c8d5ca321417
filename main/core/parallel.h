// The process-wide thread pool (ThePool) that runs one ParallelTask at a time
// over an index range split into chunks, and TaskQueue (taskqueue.h), a
// first-in, first-out queue of QueueTasks with its own workers.
//
// Waiting on the main thread (ParallelPool::Run, TaskQueue::Add on a full
// queue, TaskQueue::WaitIdle) keeps serving the window layer's cross-thread
// send queue, so a worker that sends to the main thread (an assertion
// report, a progress update) does not deadlock its caller.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <type_traits>

#include "core/base/tab.h"
#include "core/base/win32.h"
#include "core/taskqueue.h"

// A parallel loop body. Several threads run Run on disjoint chunks at once;
// `threadIndex` (0 .. thread count - 1) selects per-thread scratch space.
// The task belongs to the caller and must outlive ParallelPool::Run.
class ParallelTask {
public:
  virtual ~ParallelTask() = default;
  // Processes indices first .. first + count - 1.
  virtual void Run(int first, int count, int threadIndex) = 0;
};

class ParallelPool {
public:
  // Starts the workers of min(requested, online processors) threads: the
  // caller of Run is thread 0, so one fewer worker is started (none for 1
  // or less; with 0 or less every range runs on its caller). Also sets
  // NumProcessors and PoolThreadCount.
  static void Init(ParallelPool* pool, int requested);
  // Runs `task` over nquant indices from `first` and returns when all are
  // done. quantum 0: one chunk per thread. Chunks of `quantum` indices are
  // handed out in index order, the caller taking its share as thread 0.
  // Ranges of one quantum or less, and every range without a pool
  // (null), run on the caller with thread index 0. One range runs at a
  // time; a range started from inside a running one (a task, or a message
  // served while the caller waits) runs on its caller instead of waiting
  // for itself. An exception that escapes the task on any thread is
  // rethrown here (the first one) once every chunk handed out has ended;
  // no further chunks are handed out after it.
  static void Run(ParallelPool* pool, ParallelTask* task, int first, int nquant, int quantum);
  // The worker body; never returns.
  static void WorkerMain(ParallelPool* pool);
  // True on a thread that is running a range of any pool (a worker, or a
  // caller inside its own range).
  static bool InsideRange();

  HANDLE jobToken = nullptr;  // count 1: held by the caller whose range runs
  HANDLE done = nullptr;      // signalled for a caller that sleeps on its range
  std::atomic<int> started{0};
  int busy = 0;     // 1 while a range runs
  int threads = 0;  // threads of this pool, the caller included

  // The running range. `claim` holds the range's generation in its high 32
  // bits and the next offset to hand out in its low ones, so a worker that
  // comes late from an earlier range can never take a chunk of this one.
  // Cache lines apart: idle workers poll the generation (written once a
  // range, with the job fields), while chunks are claimed on one line and
  // counted on another.
  alignas(64) std::atomic<uint32_t> generation{0};
  std::atomic<ParallelTask*> task{nullptr};
  std::atomic<int> first{0};
  std::atomic<int> count{0};
  std::atomic<int> quantum{0};
  alignas(64) std::atomic<uint64_t> claim{0};
  alignas(64) std::atomic<int> finished{0};  // indices ended (or given up after an exception)
  std::atomic<uint32_t> callerAsleep{0};     // the generation the caller sleeps on, 0 none
  alignas(64) std::atomic<int> sleepers{0};  // workers asleep on `generation`
  std::atomic<uint32_t> wokenFor{0};         // the last generation the sleepers were woken for
  std::atomic<bool> failed{false};
  std::exception_ptr failure;  // the first exception, set once `failed` is won
};

// ParallelPool::Run with a callable fn(first, count, threadIndex) as the
// task; null pool: on the caller.
template <typename Fn>
void ParallelChunks(ParallelPool* pool, int first, int nquant, int quantum, Fn&& fn) {
  struct Task : ParallelTask {
    std::remove_reference_t<Fn>* fn;
    void Run(int f, int c, int t) override { (*fn)(f, c, t); }
  } task;
  task.fn = &fn;
  if (nquant > 0) ParallelPool::Run(pool, &task, first, nquant, quantum);
}

// Calls fn(slot) once for every slot in [0, slots): slot t on pool thread t
// when that thread takes a share of the round, the others on the caller
// afterwards. For per-thread scratch: each thread frees the blocks it made
// while they are still in its caches and its allocator's arena, instead
// of the caller freeing them all alone, missing on every line and taking
// every other thread's arena lock. Null pool: all on the caller.
template <typename Fn>
void ForEachThreadSlot(ParallelPool* pool, int slots, Fn&& fn) {
  if (slots <= 0) return;
  Tab<uint8_t> done;
  done.SetCount(slots);
  for (int t = 0; t < slots; ++t) done[t] = 0;
  const int rounds = pool && pool->threads > 1 ? (pool->threads < slots ? pool->threads : slots) : 0;
  // Each thread writes only its own byte; the caller reads them after Run.
  ParallelChunks(pool, 0, rounds, 1, [&](int, int, int t) {
    if (t < slots && !done[t]) fn(t), done[t] = 1;
  });
  for (int t = 0; t < slots; ++t)
    if (!done[t]) fn(t);
}

// The thread count of the last pool made by ParallelPool::Init.
extern int PoolThreadCount;

// The online processor count; also stored in NumProcessors. Runs once as a
// static initialiser, so the count is valid before start-up sets it again.
int CountProcessors();

// The thread count start-up asks of the pool for a value of preference 27
// ("Disable|Enable|Single|Half|More"); -1 means no pool.
int PoolThreadsForPreference(int preference, int processors);

// Bytes with per-item flags for queued work, a lock and a semaphore counting
// the items.
class WorkBuffer {
public:
  // n zeroed bytes (none for n <= 0), the mutex and a semaphore of count n.
  void Init(int n);
  ~WorkBuffer();

  unsigned char* data = nullptr;
  int len = 0;
  int extra = 0;  // free for the buffer's users
  pthread_mutex_t lock;
  HANDLE ready = nullptr;
  bool lockMade = false;
};
