/*
 * Keeps one count of wrong PINs and the end of their hold under a mutex: Wrong moves both on, and
 * WaitMs reads them as a delay without changing them.
 */
#include "script/listenerpingate.h"

#include <algorithm>

int64_t ListenerPinGate::WaitMs(int64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (wrongs_ == 0 || nowMs - lastWrongMs_ >= kListenerPinForgetMs) return 0;
  return std::clamp<int64_t>(openAtMs_ - nowMs, 0, kListenerPinGateMaxMs);
}

int64_t ListenerPinGate::Wrong(int64_t nowMs, int firstHoldMs, bool fixed) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (wrongs_ > 0 && nowMs - lastWrongMs_ >= kListenerPinForgetMs) wrongs_ = 0;
  // With firstHoldMs 500 the holds run 500, 1000, 2000, 4000, then 8000 from there on; capping the
  // shift at 16 keeps the product inside int64_t.
  const int doublings = std::min(wrongs_, 16);
  wrongs_ = std::min(wrongs_ + 1, 1 << 20);
  lastWrongMs_ = nowMs;
  const int64_t hold =
      fixed ? firstHoldMs : std::min<int64_t>(static_cast<int64_t>(firstHoldMs) << doublings, kListenerPinHoldMaxMs);
  openAtMs_ = std::max(openAtMs_, nowMs + hold);
  return hold;
}
