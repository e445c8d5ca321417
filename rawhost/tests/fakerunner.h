// The threads of a test library that plays a camera maker's SDK: four
// workers over one queue, on which its jobs complete as the SDK's would on
// threads of its own.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace rawtest {

class Runner {
 public:
  Runner() {
    for (int i = 0; i < 4; ++i) std::thread([this] { Work(); }).detach();
  }
  void Add(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(m);
    jobs.push_back(std::move(job));
    cv.notify_one();
  }
  void Flush() {
    std::unique_lock<std::mutex> lock(m);
    idle.wait(lock, [this] { return jobs.empty() && running == 0; });
  }

 private:
  void Work() {
    for (;;) {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [this] { return !jobs.empty(); });
      auto job = std::move(jobs.front());
      jobs.pop_front();
      ++running;
      lock.unlock();
      job();
      lock.lock();
      --running;
      if (jobs.empty() && running == 0) idle.notify_all();
    }
  }
  std::mutex m;
  std::condition_variable cv, idle;
  std::deque<std::function<void()>> jobs;
  int running = 0;
};

inline Runner& Threads() {
  static Runner* runner = new Runner;  // its threads outlive every static
  return *runner;
}

}  // namespace rawtest
