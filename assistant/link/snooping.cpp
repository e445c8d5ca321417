#include "assistant/link/snooping.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "assistant/engine/world.h"
#include "assistant/link/qilface.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/hotstream.h"
#include "assistant/shell/options.h"
#include "core/base/threadstart.h"

// Whether the newest thread of a session has got past its STARTSNOOPING
// (or ended): Open waits on it, and may give up first.
struct SnoopStart {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  void Signal() {
    {
      std::lock_guard<std::mutex> hold(m);
      done = true;
    }
    cv.notify_all();
  }
};

namespace {

constexpr int kNoteFinished = 2, kNoteStarted = 1, kNoteMoved = 7, kNoteSceneChanged = 10, kNoteRunRules = 43;
// A request of this assistant waits until a dialog of the main program
// ends: the engine waits on its reply, so this thread says it.
constexpr int kNoteWaitingForDialog = 16;
// ... or for another client's lock, let go after the note's value of
// seconds of its silence.
constexpr int kNoteWaitingForLock = 17;
// The user's input to the main program waits under a client's lock: the
// value is 1 when the client is this assistant.
constexpr int kNoteUserInputWaits = 18;
constexpr int kEventControl = 36, kEventMenu = 37;
constexpr int kFirstMenuId = 40000;
constexpr int kEmptyBackoffMs = 50;

// Sessions that may still take a snooping link, by ticket. A ticket is
// never reused, so a thread whose session died (or was given a newer
// thread) finds nothing, even when a new session sits at the old address.
std::map<uint64_t, QilFace*>& Tickets() {
  static auto* m = new std::map<uint64_t, QilFace*>;
  return *m;
}
uint64_t gLastTicket = 0;  // under SnoopMutex

struct SnoopThreadArgs {
  uint64_t ticket;
  int port;
  std::string pin;
  std::shared_ptr<SnoopStart> start;
};

// Registers the link with its session: false when the session has gone or
// started a newer thread. A link registered before is superseded: it no
// longer queues and is shut down.
bool Register(QLTalker* link, uint64_t ticket) {
  std::lock_guard<std::recursive_mutex> hold(SnoopMutex());
  auto it = Tickets().find(ticket);
  if (it == Tickets().end()) return false;
  QilFace* face = it->second;
  if (QLTalker* old = face->snoopLink) {
    old->owner = nullptr;
    old->Interrupt();
  }
  link->owner = face;
  face->snoopLink = link;
  return true;
}

void Unregister(QLTalker* link) {
  std::lock_guard<std::recursive_mutex> hold(SnoopMutex());
  if (link->owner && link->owner->snoopLink == link) link->owner->snoopLink = nullptr;
  link->owner = nullptr;
}

// Queues under the lock, and only while the session owns the link: the
// session's destructor clears the owner first, so nothing reaches a
// queue that is about to go.
void Queue(QLTalker* link, const SnoopEvent& e, int value) {
  std::lock_guard<std::recursive_mutex> hold(SnoopMutex());
  if (!link->owner || !link->owner->world || !link->owner->world->eventQueue) return;
  link->owner->world->eventQueue->SendSnoop(e.kind, e.name, value, e.text, e.coalesce);
}

const char* TextOf(const ReplyItem& item) { return item.kind == REPLY_STRING ? item.text.c_str() : ""; }
int IntOf(const ReplyItem& item) { return item.kind == REPLY_INT ? item.i : 0; }

void ReadNotes(QLTalker* link) {
  int empties = 0;
  while (link->connected.load()) {
    link->ClearResults();
    link->SendIdent("SNOOP");
    if (!link->connected.load()) break;
    const int n = link->Sync();
    if (!link->connected.load()) break;
    // An empty reply is a wake without a note; a run of them backs off, so
    // a listener that keeps answering empty cannot spin this thread.
    if (n == 0) {
      if (++empties >= 2) std::this_thread::sleep_for(std::chrono::milliseconds(kEmptyBackoffMs));
      continue;
    }
    empties = 0;
    if (n != 4) break;
    if (IntOf(link->items[2]) == kNoteWaitingForDialog) {
      TheChatList()->SendLine(kWaitingForDialogText, kChatLine);
      continue;
    }
    if (IntOf(link->items[2]) == kNoteWaitingForLock) {
      TheChatList()->SendLine(kWaitingForLockText, kChatLine);
      continue;
    }
    if (IntOf(link->items[2]) == kNoteUserInputWaits) {
      TheChatList()->SendLine(UserInputWaitsText(IntOf(link->items[0]) == 1), kChatLine);
      continue;
    }
    const int value = IntOf(link->items[0]);
    const SnoopEvent e = ConvertNote(value, TextOf(link->items[1]), IntOf(link->items[2]), TextOf(link->items[3]));
    if (e.kind) Queue(link, e, value);
  }
}

}  // namespace

std::recursive_mutex& SnoopMutex() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

SnoopEvent ConvertNote(int value, const char* window, int kind, const char* text) {
  SnoopEvent e;
  e.kind = kind;
  e.name = window;
  e.text = text;
  switch (kind) {
    case kNoteStarted: e.kind = 0; break;
    case kNoteFinished: e.kind = (value & 0xFFFF) < kFirstMenuId ? kEventControl : kEventMenu; break;
    case kNoteMoved:
    case kNoteSceneChanged: e.coalesce = true; break;
    case kNoteRunRules:
      e.name = text;
      e.text = "";
      break;
    default: break;
  }
  return e;
}

void SnoopingThread(void* arg) {
  std::unique_ptr<SnoopThreadArgs> a(static_cast<SnoopThreadArgs*>(arg));
  auto link = std::make_unique<QLTalker>();
  if (!link->Open(a->port, a->pin.c_str()) || !Register(link.get(), a->ticket)) {
    a->start->Signal();
    return;
  }
  link->SendIdent("STARTSNOOPING");
  link->ClearResults();
  link->Sync();
  a->start->Signal();
  ReadNotes(link.get());
  // The main program closed the link: it may have ended without a word
  // (killed, or crashed past its own handler). The engine looks.
  if (link->PeerEnded()) Queue(link.get(), SnoopEvent{kHotSnoopClosed, nullptr, nullptr, false}, 0);
  Unregister(link.get());
}

void EndSnooping(QilFace* face) {
  std::lock_guard<std::recursive_mutex> hold(SnoopMutex());
  Tickets().erase(face->snoopGeneration);
  face->snoopGeneration = 0;
  if (QLTalker* link = face->snoopLink) {
    link->owner = nullptr;
    if (link->connected.load()) link->Interrupt();
    face->snoopLink = nullptr;
  }
}

int QilFace::BeginSnooping() {
  auto* args = new SnoopThreadArgs;
  {
    std::lock_guard<std::recursive_mutex> hold(SnoopMutex());
    Tickets().erase(snoopGeneration);
    snoopGeneration = ++gLastTicket;
    Tickets()[snoopGeneration] = this;
    args->ticket = snoopGeneration;
  }
  args->port = TheParluneOptions.port;
  args->pin = TheParluneOptions.pin.Text() ? TheParluneOptions.pin.Text() : "";
  args->start = std::make_shared<SnoopStart>();
  snoopStarted_ = args->start;
  if (!StartThread("the snooping link", [args] { SnoopingThread(args); })) {
    // Nothing snoops: a caller waiting for the start is let go at once.
    args->start->Signal();
    delete args;
    return 0;
  }
  return 1;
}

void QilFace::WaitSnoopingStarted(int ms) {
  std::shared_ptr<SnoopStart> start = snoopStarted_;
  if (!start) return;
  std::unique_lock<std::mutex> hold(start->m);
  start->cv.wait_for(hold, std::chrono::milliseconds(ms), [&] { return start->done; });
}

const char* UserInputWaitsText(bool own) {
  return own ? "Parlune is working in Quillmere; your input there is refused until it is done."
             : "Another program is working in Quillmere; your input there is refused until it lets go.";
}
