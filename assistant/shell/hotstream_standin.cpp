/*
 * A mutex-guarded deque holds owned event pointers: senders append copies at the back and
 * TakeQueued hands over the front one without ever waiting.
 */
#include "assistant/shell/hotstream_standin.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
// Atomic, since events may be made and freed on different threads.
std::atomic<int64_t> gLiveLines{0};

char* Copy(const char* text) { return text ? strdup(text) : nullptr; }
// Two null names count as equal, so a replacing event without a name removes an older nameless
// one.
bool Same(const char* a, const char* b) { return (!a && !b) || (a && b && std::strcmp(a, b) == 0); }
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

HotStream::~HotStream() {
  for (HotLine* e : events) delete e;
}

void HotStream::SendInput(const char* text, int kind) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  // The string goes into the text field; name stays null.
  events.push_back(new HotLine(kind, nullptr, 0, text));
}

void HotStream::SendSnoop(int kind, const char* name, int value, const char* text, bool replace) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (replace) {
    for (auto it = events.begin(); it != events.end(); ++it) {
      if ((*it)->kind == kind && (*it)->value == value && Same((*it)->name, name)) {
        delete *it;
        events.erase(it);
        // The erase invalidates the iterator, so the search ends with the first match; the new
        // event joins at the back, not in the old one's place.
        break;
      }
    }
  }
  events.push_back(new HotLine(kind, name, value, text));
}

HotLine* HotStream::TakeQueued() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (events.empty()) return nullptr;
  HotLine* e = events.front();
  events.pop_front();
  return e;
}
