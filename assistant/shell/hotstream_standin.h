// The engine's event queue, as far as the engine needs it until the
// application shell brings its own: events are queued from any thread and
// taken one at a time by the engine's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

struct HotLine {
  HotLine(int kind, const char* name, int value, const char* text);
  ~HotLine();  // frees the two texts
  HotLine(const HotLine&) = delete;
  HotLine& operator=(const HotLine&) = delete;

  HotLine* next = nullptr;
  int kind;
  char* name;  // owned, or null
  int value;
  char* text;  // owned, or null

  // Events alive in the process: a test's way to see that every queued
  // event was freed.
  static int64_t Live();
};

class HotStream {
 public:
  HotStream() = default;
  ~HotStream();  // frees the events still queued
  HotStream(const HotStream&) = delete;
  HotStream& operator=(const HotStream&) = delete;

  // Queue copies of the texts. With replace, an older queued event of the
  // same kind, value and name goes first.
  void SendInput(const char* text, int kind);
  void SendSnoop(int kind, const char* name, int value, const char* text, bool replace);
  // The oldest event (the caller owns it), or null when none is queued.
  HotLine* TakeQueued();

 private:
  std::recursive_mutex lock;
  std::deque<HotLine*> events;
};
