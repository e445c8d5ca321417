// One worker thread with a queue of jobs: every piece of inference work of
// a back-end context runs on it, one job at a time, in hand-over order,
// while the caller waits for its own job.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ML::Util {

class WorkThread {
public:
  // Starts the thread; a thread that cannot start (said by StartThread)
  // throws std::system_error.
  WorkThread();
  // Stops after the running job, if any; queued jobs are dropped. No call
  // may be waiting (callers hold the owning context).
  ~WorkThread();
  WorkThread(const WorkThread&) = delete;
  WorkThread& operator=(const WorkThread&) = delete;

  // Runs f on the work thread and returns once it has returned. What f
  // throws is thrown here, to its caller; the thread serves on. A job must
  // not call runInThread of its own work thread (it would wait for itself).
  void runInThread(const std::function<void()>& f);
  // Whether the caller is this work thread (a job of it).
  bool isCurrent() const { return std::this_thread::get_id() == thread.get_id(); }

private:
  void loop();
  // Waits awake, for a little while, for the next job or the stop.
  void stayAwake() const;

  bool stop = false;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  std::atomic<bool> due{false};  // a job is queued or stop is set; written under lock
  std::thread thread;
};

}  // namespace ML::Util
