// The thread pool and the task queues.
#include "core/parallel.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <new>

#include "core/assert.h"
#include "core/globals.h"
#include "platform/kernel.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

int PoolThreadCount = 0;

namespace {

// ------------------------------------------------ spin lock

inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

void SpinLock(std::atomic<int>& spin) {
  while (spin.fetch_or(1, std::memory_order_acquire) != 0)
    while (spin.load(std::memory_order_relaxed) != 0) CpuPause();
}

void SpinUnlock(std::atomic<int>& spin) { spin.store(0, std::memory_order_release); }

struct SpinGuard {
  explicit SpinGuard(std::atomic<int>& s) : spin(s) { SpinLock(spin); }
  ~SpinGuard() { SpinUnlock(spin); }
  std::atomic<int>& spin;
};

// ------------------------------------------------ waiting

// The window layer waits on the main thread in timed slices, which the
// thread sanitizer of this tool chain does not see as synchronising; the
// signal-to-wait order is declared to it here.
#if defined(__SANITIZE_THREAD__)
inline void NoteSignal(HANDLE sem) { __tsan_release(sem); }
inline void NoteWaited(HANDLE sem) { __tsan_acquire(sem); }
#else
inline void NoteSignal(HANDLE) {}
inline void NoteWaited(HANDLE) {}
#endif

// Waits for one signal of `sem`. On the main thread the window layer's wait
// keeps serving the cross-thread send queue: a worker of ours may be sending
// to the main thread (an assertion report) and would otherwise never return.
void WaitServing(HANDLE sem) {
  WaitForSingleObject(sem, INFINITE);
  NoteWaited(sem);
}

void Signal(HANDLE sem, int times) {
  if (times <= 0) return;
  NoteSignal(sem);
  ReleaseSemaphore(sem, times, nullptr);
}

// The pool whose range this thread is running or waiting for: a range
// started from there runs on the caller (waiting for the token would wait
// for itself).
thread_local ParallelPool* tInsidePool = nullptr;

void PoolWorkerEntry(void* arg) { ParallelPool::WorkerMain(static_cast<ParallelPool*>(arg)); }
void QueueWorkerEntry(void* arg) { TaskQueue::WorkerMain(static_cast<TaskQueue*>(arg)); }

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

void ParallelPool::Init(ParallelPool* pool, int requested) {
  int processors = CountProcessors();
  int n = requested < processors ? requested : processors;
  if (n < 0) n = 0;
  pool->threads = n;
  PoolThreadCount = n;
  pool->spin.store(0);
  pool->started.store(0);
  pool->busy = 0;
  pool->jobToken = CreateSemaphore(nullptr, 1, 1, nullptr);
  pool->work = CreateSemaphore(nullptr, 0, 0x7fffffff, nullptr);
  pool->done = CreateSemaphore(nullptr, 0, 0x7fffffff, nullptr);
  for (int i = 0; i < n; i++) _beginthread(PoolWorkerEntry, 0, pool);
}

void ParallelPool::Run(ParallelPool* pool, ParallelTask* task, int first, int nquant,
                       int quantum) {
  QM_ASSERT(nquant >= 0);
  if (nquant == 0) return;
  if (!pool || pool->threads <= 0 || nquant < quantum || tInsidePool == pool) {
    task->Run(first, nquant, 0);
    return;
  }
  WaitServing(pool->jobToken);
  ParallelPool* outer = tInsidePool;
  tInsidePool = pool;
  int threads = pool->threads;
  if (quantum == 0)
    quantum = static_cast<int>((static_cast<unsigned>(nquant) + threads - 1) / threads);
  {
    SpinGuard lock(pool->spin);
    pool->task = task;
    pool->next = first;
    pool->remaining = nquant;
    pool->quantum = quantum;
    pool->outstanding = nquant;
    pool->busy = 1;
  }
  int chunks = static_cast<int>((static_cast<unsigned>(nquant) + quantum - 1) / quantum);
  Signal(pool->work, chunks < threads ? chunks : threads);
  WaitServing(pool->done);
  // Cleared before the token goes: the next caller sets it again.
  {
    SpinGuard lock(pool->spin);
    pool->busy = 0;
    pool->task = nullptr;
  }
  tInsidePool = outer;
  Signal(pool->jobToken, 1);
}

void ParallelPool::WorkerMain(ParallelPool* pool) {
  const int threadIndex = (pool->started.fetch_add(1) + 1) % pool->threads;
  tInsidePool = pool;
  for (;;) {
    WaitServing(pool->work);
    int did = 0;
    int start = 0;
    ParallelTask* task = nullptr;
    for (;;) {
      if (did > 0) task->Run(start, did, threadIndex);
      int n, old;
      {
        SpinGuard lock(pool->spin);
        n = pool->remaining < pool->quantum ? pool->remaining : pool->quantum;
        start = pool->next;
        task = pool->task;
        pool->next += n;
        pool->remaining -= n;
        old = pool->outstanding;
        pool->outstanding -= did;
      }
      if (n > 0) {
        did = n;
        continue;
      }
      // This worker finished the last outstanding indices.
      if (did > 0 && old == did) Signal(pool->done, 1);
      break;
    }
  }
}

// ------------------------------------------------ TaskQueue

void TaskQueue::Init(TaskQueue* queue, int bound, int threads) {
  queue->bound = bound;
  queue->threads = threads;
  queue->started.store(0);
  queue->spin.store(0);
  queue->running = 0;
  queue->waiters = 0;
  queue->tasks.Clear();
  queue->slots = bound ? CreateSemaphore(nullptr, bound, bound, nullptr) : nullptr;
  queue->work = CreateSemaphore(nullptr, 0, 0x7fffffff, nullptr);
  queue->idle = CreateSemaphore(nullptr, 0, 0x7fffffff, nullptr);
  queue->exited = CreateSemaphore(nullptr, 0, 0x7fffffff, nullptr);
  for (int i = 0; i < threads; i++) _beginthread(QueueWorkerEntry, 0, queue);
}

void TaskQueue::Add(TaskQueue* queue, QueueTask* task) {
  if (queue->bound) WaitServing(queue->slots);
  {
    SpinGuard lock(queue->spin);
    queue->tasks.Add(task);
  }
  Signal(queue->work, 1);
}

void TaskQueue::WaitIdle(TaskQueue* queue) {
  SpinLock(queue->spin);
  if (queue->running == 0 && queue->tasks.Count() == 0) {
    SpinUnlock(queue->spin);
    return;
  }
  queue->waiters++;
  SpinUnlock(queue->spin);
  WaitServing(queue->idle);
}

namespace {
// Signals every caller blocked in WaitIdle; the lock is held on entry and
// released here.
void ReleaseIdleWaiters(TaskQueue* queue) {
  int waiters = queue->waiters;
  queue->waiters = 0;
  SpinUnlock(queue->spin);
  Signal(queue->idle, waiters);
}
}  // namespace

void TaskQueue::DiscardPending(TaskQueue* queue) {
  SpinLock(queue->spin);
  int dropped = 0;
  for (int i = 0; i < queue->tasks.Count(); i++) {
    QueueTask* task = queue->tasks[i];
    if (!task) continue;  // a stop marker stays
    if (!task->KeepAfterRun()) delete task;
    dropped++;
  }
  // Keep the stop markers of a shutdown in progress.
  int kept = 0;
  for (int i = 0; i < queue->tasks.Count(); i++)
    if (!queue->tasks[i]) queue->tasks[kept++] = nullptr;
  queue->tasks.SetCount(kept);
  // Their work signals stay behind; a worker woken by one finds the queue
  // empty and waits again. Their places in a bounded queue come back, and
  // callers waiting for the queue to drain are let go when nothing runs.
  if (queue->bound && dropped) Signal(queue->slots, dropped);
  if (queue->running == 0 && queue->tasks.Count() == 0 && queue->waiters > 0) {
    ReleaseIdleWaiters(queue);
    return;
  }
  SpinUnlock(queue->spin);
}

void TaskQueue::Shutdown(TaskQueue* queue) {
  // One stop marker per worker behind whatever is queued: the workers run
  // the queued tasks first. A marker, not an empty queue, ends a worker, so
  // the stray signals of discarded tasks cannot end one early.
  {
    SpinGuard lock(queue->spin);
    for (int i = 0; i < queue->threads; i++) queue->tasks.Add(nullptr);
  }
  Signal(queue->work, queue->threads);
  for (int i = 0; i < queue->threads; i++) WaitServing(queue->exited);
  CloseHandle(queue->slots);
  CloseHandle(queue->work);
  CloseHandle(queue->idle);
  CloseHandle(queue->exited);
  queue->slots = queue->work = queue->idle = queue->exited = nullptr;
  queue->tasks.~Tab<QueueTask*>();
  new (&queue->tasks) Tab<QueueTask*>();
  queue->threads = 0;
}

void TaskQueue::WorkerMain(TaskQueue* queue) {
  const int threadIndex = (queue->started.fetch_add(1) + 1) % queue->threads;
  for (;;) {
    WaitServing(queue->work);
    SpinLock(queue->spin);
    if (queue->tasks.Count() == 0) {
      SpinUnlock(queue->spin);
      continue;  // the signal of a discarded task
    }
    QueueTask* task = queue->tasks[0];
    queue->tasks.RemoveAt(0);
    if (!task) {
      SpinUnlock(queue->spin);
      Signal(queue->exited, 1);
      return;
    }
    queue->running++;
    SpinUnlock(queue->spin);
    if (queue->bound) Signal(queue->slots, 1);
    task->Run(threadIndex);
    if (!task->KeepAfterRun()) delete task;
    SpinLock(queue->spin);
    queue->running--;
    if (queue->running == 0 && queue->tasks.Count() == 0) {
      ReleaseIdleWaiters(queue);
      continue;
    }
    SpinUnlock(queue->spin);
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
