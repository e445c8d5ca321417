/*
 * Free items and waiting threads sit in two deques under one mutex; a Handle returns its item
 * through giveBack, which wakes the waiters to recheck their turn.
 */
#include "ml/nerova/poolqueue.h"

namespace ML::Util {

ThreadsafePoolQueue::Handle& ThreadsafePoolQueue::Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    release();
    queue = std::exchange(other.queue, nullptr);
    item = other.item;
  }
  return *this;
}

void ThreadsafePoolQueue::Handle::release() {
  // Clearing queue before the call makes a second release do nothing, so the item is not queued
  // twice.
  if (ThreadsafePoolQueue* q = std::exchange(queue, nullptr)) q->giveBack(item);
}

ThreadsafePoolQueue::ThreadsafePoolQueue(int32_t items) {
  std::lock_guard<std::mutex> hold(mutex);
  for (int32_t i = 0; i < items; ++i) freeItems.push_back(i);
}

ThreadsafePoolQueue::Handle ThreadsafePoolQueue::wait() {
  const std::thread::id me = std::this_thread::get_id();
  std::unique_lock<std::mutex> hold(mutex);
  waiters.push_back(me);
  changed.notify_all();
  changed.wait(hold, [&] { return waiters.front() == me && !freeItems.empty(); });
  const int32_t item = freeItems.front();
  freeItems.pop_front();
  waiters.pop_front();
  hold.unlock();
  changed.notify_all();  // the next waiter may now be first
  return Handle(this, item);
}

void ThreadsafePoolQueue::giveBack(int32_t item) {
  {
    std::lock_guard<std::mutex> hold(mutex);
    freeItems.push_back(item);
  }
  // Wakes all: only the front waiter may proceed, and notify_one could pick another, leaving the
  // item idle.
  changed.notify_all();
}

size_t ThreadsafePoolQueue::waitingForTests() {
  std::lock_guard<std::mutex> hold(mutex);
  return waiters.size();
}

}  // namespace ML::Util
