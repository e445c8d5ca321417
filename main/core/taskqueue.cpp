#include "core/taskqueue.h"

#include <new>

#include "core/spinlock.h"
#include "platform/kernel.h"

namespace {

// Kernel waits on the main thread serve the window layer's sends when it
// is linked: a worker may be sending to the main thread meanwhile.
void WaitServing(HANDLE sem) { WaitForSingleObject(sem, INFINITE); }

void Signal(HANDLE sem, int times) {
  if (times > 0) ReleaseSemaphore(sem, times, nullptr);
}

void QueueWorkerEntry(void* arg) { TaskQueue::WorkerMain(static_cast<TaskQueue*>(arg)); }

}  // namespace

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
  // A worker the system refuses leaves the others the queue (said by
  // StartThread); with none, Add runs each task itself.
  int workers = 0;
  while (workers < threads && _beginthread(QueueWorkerEntry, 0, queue, "a queue's workers") == 0) ++workers;
  queue->workers = workers;
}

void TaskQueue::Add(TaskQueue* queue, QueueTask* task) {
  if (queue->workers == 0) {
    task->Run(0);
    if (!task->KeepAfterRun()) delete task;
    return;
  }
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
    for (int i = 0; i < queue->workers; i++) queue->tasks.Add(nullptr);
  }
  Signal(queue->work, queue->workers);
  for (int i = 0; i < queue->workers; i++) WaitServing(queue->exited);
  CloseHandle(queue->slots);
  CloseHandle(queue->work);
  CloseHandle(queue->idle);
  CloseHandle(queue->exited);
  queue->slots = queue->work = queue->idle = queue->exited = nullptr;
  queue->tasks.~Tab<QueueTask*>();
  new (&queue->tasks) Tab<QueueTask*>();
  queue->threads = queue->workers = 0;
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
