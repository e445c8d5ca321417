/*
 * Queued events form a linked list owned by the queue, while a pending tick is only a flag beside
 * it. A producer links its event under the lock and, if it found neither event nor tick waiting,
 * raises the wakeup counter after letting go. The consumer takes list events first, then the tick,
 * and sleeps on the counter when both are absent. Delayed events sit in a time-ordered map until
 * the timer thread passes them to SendSnoop like any other producer.
 */
#include "assistant/shell/hotstream.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/base/threadstart.h"

namespace {
std::atomic<int64_t> gLiveLines{0};

char* Copy(const char* text) { return text ? strdup(text) : nullptr; }
}  // namespace

HotLine::HotLine(int k, const char* n, int v, const char* t) : kind(k), name(Copy(n)), value(v), text(Copy(t)) {
  ++gLiveLines;
}

HotLine::~HotLine() {
  std::free(name);
  std::free(text);
  --gLiveLines;
}

int64_t HotLine::Live() { return gLiveLines.load(); }

void HotLine::Split(Str& first, Str& middle, Str& last) const {
  const char* t = text ? text : "";
  const char* bar = std::strchr(t, '|');
  if (!bar) {
    first = t;
    return;
  }
  const char* lastBar = std::strrchr(t, '|');
  first.SetMidC(t, 0, static_cast<int>(bar - t));
  if (bar == lastBar) {
    middle = bar + 1;
    return;
  }
  // For "a|b|c|d" the bars are at 1 and 5, so the middle starts at 2 and takes 3 characters,
  // "b|c"; last becomes "d".
  middle.SetMidC(t, static_cast<int>(bar - t) + 1, static_cast<int>(lastBar - bar - 1));
  last = lastBar + 1;
}

HotStream::~HotStream() {
  {
    std::lock_guard<std::mutex> hold(timerLock);
    timerStop = true;
  }
  timerWoken.notify_all();
  // The join comes before the freeing, because the timer thread may still be appending an event to
  // the list.
  if (timer.joinable()) timer.join();
  while (head) {
    HotLine* e = head;
    head = e->next;
    delete e;
  }
}

void HotStream::Wake() {
  {
    std::lock_guard<std::mutex> hold(wakeLock);
    ++wakeups;
  }
  woken.notify_one();
}

int HotStream::WakeCount() {
  std::lock_guard<std::mutex> hold(wakeLock);
  return wakeups;
}

void HotStream::SendSnoop(int kind, const char* name, int value, const char* text, bool replace) {
  HotLine* event = new HotLine(kind, name, value, text);
  HotLine* replaced = nullptr;
  bool signal = false;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (replace && name) {
      HotLine* before = nullptr;
      for (HotLine* e = head; e; before = e, e = e->next) {
        if (e->kind != kind || e->value != value || !e->name || std::strcmp(e->name, name) != 0) continue;
        (before ? before->next : head) = e->next;
        // Removing the last node moves tail back; if it was also the only one, head and tail are
        // now both null and the new event starts the list afresh.
        if (tail == e) tail = before;
        replaced = e;
        break;
      }
    }
    if (head) {
      tail->next = event;
      tail = event;
    } else {
      head = tail = event;
      signal = !tickPending;
    }
  }
  delete replaced;
  if (signal) Wake();
}

void HotStream::Tick() {
  bool signal = false;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    signal = !head && !tickPending;
    tickPending = 1;
  }
  if (signal) Wake();
}

HotLine* HotStream::TakePending() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (HotLine* e = head) {
    head = e->next;
    if (!head) tail = nullptr;
    e->next = nullptr;
    return e;
  }
  if (tickPending) {
    tickPending = 0;
    return new HotLine(kHotTick, nullptr, 0, nullptr);
  }
  return nullptr;
}

HotLine* HotStream::TakeOneCommand() {
  for (;;) {
    if (HotLine* e = TakePending()) return e;
    std::unique_lock<std::mutex> hold(wakeLock);
    // The counter keeps a Wake that arrives between TakePending and this wait, so the thread does
    // not sleep past it.
    woken.wait(hold, [this] { return wakeups > 0; });
    --wakeups;
  }
}

void HotStream::SendLater(int kind, int value, int64_t milliseconds) {
  // A negative delay counts as none; 250 ms at a scale of 0.1 becomes 25 ms.
  const double scaled = static_cast<double>(milliseconds < 0 ? 0 : milliseconds) * delayScale.load();
  const auto when = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(scaled * 1000.0));
  {
    std::lock_guard<std::mutex> hold(timerLock);
    if (timerStop) return;
    // Refused (said by StartThread), the event is never sent, as after a stop.
    if (!timer.joinable() && !StartThread("the assistant's timers", [this] { RunTimer(); }, &timer)) return;
    due.emplace(when, std::make_pair(kind, value));
  }
  timerWoken.notify_all();
}

void HotStream::RunTimer() {
  std::unique_lock<std::mutex> hold(timerLock);
  while (!timerStop) {
    if (due.empty()) {
      timerWoken.wait(hold);
      continue;
    }
    const auto first = due.begin();
    if (Clock::now() < first->first) {
      // SendLater's notify ends this wait early, so a newly added event with a nearer due time is
      // looked at first.
      timerWoken.wait_until(hold, first->first);
      continue;
    }
    const std::pair<int, int> event = first->second;
    due.erase(first);
    // Released during the send so that SendLater callers are not held up; the loop reads the map
    // again afterwards.
    hold.unlock();
    SendSnoop(event.first, nullptr, event.second, nullptr, false);
    hold.lock();
  }
}
