/*
 * Guards the signal count and the reference count with one mutex; a successful Wait uses up one
 * signal.
 */
#include "assistant/engine/countedsema.h"

#include <chrono>

void CountedSema::AddRef() {
  std::lock_guard<std::mutex> hold(lock);
  ++refs;
}

void CountedSema::Release() {
  bool last;
  {
    std::lock_guard<std::mutex> hold(lock);
    last = --refs == 0;
  }
  // Deleted only after the guard is gone, as the mutex is part of the object.
  if (last) delete this;
}

void CountedSema::Signal() {
  std::lock_guard<std::mutex> hold(lock);
  ++count;
  changed.notify_one();
}

bool CountedSema::Wait(int timeoutMs) {
  std::unique_lock<std::mutex> hold(lock);
  if (!changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return count > 0; })) return false;
  --count;
  return true;
}
