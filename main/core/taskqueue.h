// TaskQueue: a first-in, first-out queue of QueueTasks with its own
// workers, built for one use. On its own, over the kernel objects only, so
// that programs without the window system (the camera-raw helpers) have it;
// in the program, kernel waits on the main thread keep serving the window
// layer's cross-thread sends (platform/kernel.h).
#pragma once

#include <atomic>

#include "core/base/tab.h"
#include "core/base/win32.h"

// A queued piece of work.
class QueueTask {
public:
  virtual ~QueueTask() = default;
  virtual void Run(int threadIndex) = 0;
  // 0: the queue deletes the task after running or discarding it; non-zero:
  // its owner keeps it.
  virtual int KeepAfterRun() { return 0; }
};

class TaskQueue {
public:
  // bound: most tasks waiting (0 no bound). Starts `threads` detached
  // workers, or as many as the system gives: with none, Add runs each task
  // on its caller (thread index 0).
  static void Init(TaskQueue* queue, int bound, int threads);
  // Appends (the queue owns the task unless it keeps itself); blocks while
  // a bounded queue is full.
  static void Add(TaskQueue* queue, QueueTask* task);
  // Returns when no task is queued or running.
  static void WaitIdle(TaskQueue* queue);
  // Drops the queued tasks that have not started.
  static void DiscardPending(TaskQueue* queue);
  // Runs what is queued, ends the workers and frees the queue's resources.
  static void Shutdown(TaskQueue* queue);
  static void WorkerMain(TaskQueue* queue);

  int bound = 0;
  int threads = 0;  // asked for: the thread indexes run below it
  int workers = 0;  // started
  HANDLE slots = nullptr;   // free places of a bounded queue
  HANDLE work = nullptr;    // one signal per queued task or stop marker
  HANDLE idle = nullptr;    // signalled for the waiters when the queue drains
  HANDLE exited = nullptr;  // signalled once by every worker that ends
  std::atomic<int> started{0};
  std::atomic<int> spin{0};
  Tab<QueueTask*> tasks;    // oldest first; a null entry tells a worker to end
  int running = 0;
  int waiters = 0;
};
