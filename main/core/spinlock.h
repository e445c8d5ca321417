// The short spin lock of the pool and the task queues.
#pragma once

#include <atomic>
#include <thread>

inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Yields now and then: on a machine with more runnable threads than cores
// the holder may be descheduled, and pure spinning would only keep it off
// its core.
inline void SpinLock(std::atomic<int>& spin) {
  unsigned pauses = 0;
  while (spin.fetch_or(1, std::memory_order_acquire) != 0)
    while (spin.load(std::memory_order_relaxed) != 0) {
      CpuPause();
      if ((++pauses & 127) == 0) std::this_thread::yield();
    }
}

inline void SpinUnlock(std::atomic<int>& spin) { spin.store(0, std::memory_order_release); }

struct SpinGuard {
  explicit SpinGuard(std::atomic<int>& s) : spin(s) { SpinLock(spin); }
  ~SpinGuard() { SpinUnlock(spin); }
  std::atomic<int>& spin;
};
