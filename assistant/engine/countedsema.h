// A semaphore shared by reference count between the engine and the thread
// that waits for it (the world's done signal).
#pragma once

#include <condition_variable>
#include <mutex>

class CountedSema {
 public:
  explicit CountedSema(int count) : count(count) {}
  CountedSema(const CountedSema&) = delete;
  CountedSema& operator=(const CountedSema&) = delete;

  void AddRef();
  void Release();  // the last release frees it
  void Signal();
  // False when the time-out passed without a signal.
  bool Wait(int timeoutMs);

 private:
  ~CountedSema() = default;
  std::mutex lock;
  std::condition_variable changed;
  int count;
  int refs = 1;
};
