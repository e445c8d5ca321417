// AdvWorkCount: the frame work a clip has in flight, so that the clip can
// wait for it before it goes (its work still refers to it).
#pragma once

#include <condition_variable>
#include <mutex>

class AdvWorkCount {
 public:
  void Begin() {
    std::lock_guard<std::mutex> lock(m);
    ++inFlight;
  }
  // The last step of one piece of work; the clip may go right after.
  void End() {
    std::lock_guard<std::mutex> lock(m);
    if (--inFlight == 0) done.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m);
    done.wait(lock, [this] { return inFlight == 0; });
  }

 private:
  std::mutex m;
  std::condition_variable done;
  int inFlight = 0;
};
