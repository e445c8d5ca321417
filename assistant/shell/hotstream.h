// The engine's event queue: everything the rules react to arrives here as a
// HotLine (typed sentences, the chat window's events, the tick, notes the
// main program snoops to us, the rule language's timers). Any thread queues;
// the engine thread takes events one at a time and sleeps while none is
// pending. The lock is held only to link or unlink, never while waiting,
// signalling or freeing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "core/base/str.h"

struct HotLine {
  HotLine(int kind, const char* name, int value, const char* text);
  ~HotLine();  // frees the two texts
  HotLine(const HotLine&) = delete;
  HotLine& operator=(const HotLine&) = delete;

  // The text cut at its first and last '|': no bar gives first only, one
  // bar first and middle, two or more all three (inner bars stay in the
  // middle). Parts with nothing to take are left as they were.
  void Split(Str& first, Str& middle, Str& last) const;

  HotLine* next = nullptr;
  int kind;
  char* name;  // owned, or null
  int value;
  char* text;  // owned, or null

  // Events alive in the process: a test's way to see that every queued
  // event was freed.
  static int64_t Live();
};

// Event kinds the assistant's own producers queue.
enum : int {
  kHotTyped = 41,       // name: the typed sentence
  kHotTick = 42,        // from a pending tick
  kHotRunFile = 43,     // name: a rules file to run
  kHotStartup = 44,     // name: "startup"
  kHotChatGone = 45,    // the chat window was destroyed
  kHotSpecialKey = 46,  // value: virtual key Up or Down
  kHotWakeUp = 47,      // value: the number of the short wait it ends
  kHotPlacement = 48,   // name: "left,top,right,bottom,state"
  kHotMoveMe = 49,      // the chat window is ready
  kHotSnoopClosed = 50, // the main program closed the snooping link
  kHotCloseBox = 51,    // the chat window's close box
  kHotSaveRules = 52,   // value: the change of the rules it writes
  kHotMainProcessEnded = 53,  // the main program's process ended
};

class HotStream {
 public:
  HotStream() = default;
  // Stops and joins the timer thread (wake-ups not yet due are dropped),
  // then frees the events still queued.
  ~HotStream();
  HotStream(const HotStream&) = delete;
  HotStream& operator=(const HotStream&) = delete;

  // Queues copies of the texts. With replace, the first queued event of the
  // same kind, value and name (null names match nothing) goes first, so only
  // the newest of such events waits.
  void SendSnoop(int kind, const char* name, int value, const char* text, bool replace);
  void SendInput(const char* name, int kind) { SendSnoop(kind, name, 0, nullptr, false); }
  // Sets the tick flag; wakes the engine when nothing was pending.
  void Tick();
  // The next event (the caller owns it), waiting while none is queued; a
  // pending tick comes as a kind-42 event after every queued one. Never
  // null.
  HotLine* TakeOneCommand();
  // The same without waiting: null when nothing is pending.
  HotLine* TakePending();
  // Wake-ups given and not yet taken: a test's view of the wake-up rule.
  int WakeCount();
  // Queues an event with no texts after the delay (times delayScale), from
  // the queue's own timer thread on the monotonic clock, started on first
  // use. Events due at the same time come in the order they were asked.
  void SendLater(int kind, int value, int64_t milliseconds);
  // Tests shorten every delay by a factor.
  std::atomic<double> delayScale{1.0};

 private:
  using Clock = std::chrono::steady_clock;
  void RunTimer();
  void Wake();
  std::recursive_mutex lock;
  HotLine* head = nullptr;
  HotLine* tail = nullptr;
  int tickPending = 0;
  // The wake-up counter: one signal when the queue goes from nothing
  // pending to something; a surplus only makes the engine look again.
  std::mutex wakeLock;
  std::condition_variable woken;
  int wakeups = 0;
  // The delayed events by due time, and their thread.
  std::mutex timerLock;
  std::condition_variable timerWoken;
  std::multimap<Clock::time_point, std::pair<int, int>> due;
  std::thread timer;
  bool timerStop = false;
};
