// A writer for FIFOs that comes only after a long wait, and then for as
// long as it is let: code that would wait on a FIFO for ever is let go and
// fails its test instead of hanging it, and code that never waits is never
// met by it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class LateWriter {
 public:
  explicit LateWriter(std::vector<std::string> fifos) : paths(std::move(fifos)), thread([this] { Run(); }) {}
  ~LateWriter() {
    {
      std::lock_guard<std::mutex> hold(lock);
      done = true;
    }
    wake.notify_all();
    thread.join();
  }
  std::atomic<bool> came{false};

 private:
  void Run() {
    std::unique_lock<std::mutex> hold(lock);
    if (wake.wait_for(hold, std::chrono::seconds(30), [this] { return done; })) return;
    while (!done) {
      for (const std::string& p : paths) {
        // Opens only while a reader waits on the FIFO, which then reads an end.
        const int fd = open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) came = true, close(fd);
      }
      wake.wait_for(hold, std::chrono::milliseconds(10));
    }
  }
  std::vector<std::string> paths;
  std::mutex lock;
  std::condition_variable wake;
  bool done = false;
  std::thread thread;
};
