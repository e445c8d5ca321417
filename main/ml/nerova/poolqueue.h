// A pool of numbered worker slots handed to threads strictly in the order in
// which they asked, so that no caller starves and at most as many workers
// compute at once as there are slots.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace ML::Util {

class ThreadsafePoolQueue {
public:
  // Gives its item back when released or destroyed.
  class Handle {
  public:
    Handle() = default;
    Handle(ThreadsafePoolQueue* queue, int32_t item) : queue(queue), item(item) {}
    Handle(Handle&& other) noexcept : queue(std::exchange(other.queue, nullptr)), item(other.item) {}
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { release(); }
    void release();
    int32_t number() const { return item; }

  private:
    ThreadsafePoolQueue* queue = nullptr;
    int32_t item = -1;
  };

  // Items 0 .. items - 1, all free.
  explicit ThreadsafePoolQueue(int32_t items);

  // Blocks until this thread is the first of the waiters and an item is free.
  Handle wait();
  void release(Handle& handle) { handle.release(); }

  // Tests only: threads waiting now.
  size_t waitingForTests();

private:
  friend class Handle;
  void giveBack(int32_t item);

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<int32_t> freeItems;
  std::deque<std::thread::id> waiters;
};

}  // namespace ML::Util
