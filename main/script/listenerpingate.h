// Wrong PINs slow the guesses after them, as a login's failures do: each
// holds its own connection longer than the one before, and a later
// connection's PIN is compared only once the last wrong one's hold is over,
// so guesses neither come faster one after another nor side by side. The
// count is the listener's (every client it reads a PIN from is of this
// user: another user's is closed unread), forgotten a minute after the
// last wrong PIN. What is bounded is the wait of a PIN compared, never a
// client that is in: a stranger's guesses delay the user's next link by
// kListenerPinGateMaxMs at most and never end one that made requests.
#pragma once

#include <cstdint>
#include <mutex>

// The hold of the first wrong PIN is the caller's (kListenerPinPenaltyMs);
// each wrong one within kListenerPinForgetMs of the last doubles it, up to
// this.
constexpr int kListenerPinHoldMaxMs = 8000;
// The longest a PIN line waits to be compared after a wrong one.
constexpr int kListenerPinGateMaxMs = 5000;
constexpr int kListenerPinForgetMs = 60000;

class ListenerPinGate {
 public:
  // How long a PIN line that came at nowMs (a steady clock) waits before it
  // is compared: to the end of the last wrong PIN's hold, at most
  // kListenerPinGateMaxMs; 0 when no wrong PIN came in the last minute.
  int64_t WaitMs(int64_t nowMs);
  // A wrong PIN compared at nowMs: how long its connection is held, from
  // firstHoldMs doubling with each wrong PIN before it (a `fixed` hold
  // stays as it is, for tests).
  int64_t Wrong(int64_t nowMs, int firstHoldMs, bool fixed = false);

 private:
  std::mutex mutex_;
  int wrongs_ = 0;            // within kListenerPinForgetMs of each other
  int64_t lastWrongMs_ = 0;
  int64_t openAtMs_ = 0;      // the end of the last wrong PIN's hold
};
