// The notes hub: the snooping list under its mutex, each client's note
// queue under the client's, the hub's always taken first.
#include "script/listenersnoop.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <sys/socket.h>
#include <vector>

#include "core/base/globals.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "script/listener.h"
#include "script/listeneractions.h"
#include "ui/panelnames.h"
#include "ui/uieventnotes.h"


namespace {
void SnoopNote(int value, HWND wnd, int kind);          // below
void SnoopPlatformWindow(int kind, const char* title);  // below

// Recursive because ListenerForgetClient holds it while ForEachPairedSnooper locks it again on the
// same thread; a plain mutex would deadlock there.
std::recursive_mutex& HubMutex() {
  static std::recursive_mutex m;
  return m;
}
// Callers hold HubMutex. The list is allocated once and not destroyed at exit, so a connection
// thread still running then can use it.
std::vector<ListenerClient*>& Snoopers() {
  static auto& list = *new std::vector<ListenerClient*>();
  return list;
}

void PostStatus() {
  if (TheSceneInterface && TheSceneInterface->mainWindow) PostMessage(TheSceneInterface->mainWindow, kMsgListenerStatus, 0, 0);
}

// Waits for the oldest note, waking now and then to see whether the
// client is still there.
bool TakeNote(ListenerClient* c, UINote* note) {
  std::unique_lock<std::recursive_mutex> lock(c->noteMutex);
  while (c->notes.empty()) {
    if (ListenerPeerGone(c->socket)) return false;
    c->noteReady.wait_for(lock, std::chrono::milliseconds(200));
  }
  *note = std::move(c->notes.front());
  c->notes.pop_front();
  return true;
}

// Answers one request with one note, so the client asks again for the next. The note is moved out
// of the queue before anything is sent: a slow socket then holds no mutex that a broadcast needs.
void Snoop(ListenerClient* c) {
  UINote note;
  if (!TakeNote(c, &note)) return;
  // The ending note from ListenerForgetClient. It is queued behind earlier notes, so those still
  // go out first, and it is not itself sent.
  if (note.kind == -1) {
    shutdown(c->socket, SHUT_RDWR);
    return;
  }
  // Only the low 32 bits travel: 0x100000005 arrives as 5, and 0xFFFFFFFF as -1.
  ListenerSendInt(c, static_cast<int>(static_cast<uint32_t>(note.value)));
  char wnd[20];
  std::snprintf(wnd, sizeof wnd, "%016llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(note.wnd)));
  ListenerSendString(c, wnd);
  ListenerSendInt(c, note.kind);
  ListenerSendString(c, note.text);
}

void PostState() {
  const ParlunePlacement& p = TheParlunePlacement();
  if (p.state < 0) return;
  char text[80];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d", p.r[0], p.r[1], p.r[2], p.r[3], p.state);
  ListenerBroadcastNote(0, nullptr, 15, text);
}

}  // namespace

// The last number is a fixed 0 whatever state is stored, and the stored placement itself stays as
// it was.
void ListenerShowParlune() {
  const ParlunePlacement& p = TheParlunePlacement();
  char text[80];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d,0", p.r[0], p.r[1], p.r[2], p.r[3]);
  ListenerBroadcastNote(0, nullptr, 15, text);
}

ParlunePlacement& TheParlunePlacement() {
  static ParlunePlacement p;
  return p;
}

// LaunchParlune copies the current placement here before starting the assistant, and PLEASEMOVEME
// copies it back.
ParlunePlacement& TheParluneReturnPlacement() {
  static ParlunePlacement p;
  return p;
}

void ListenerEnqueueNote(ListenerClient* c, int64_t value, HWND wnd, int kind, const std::string& text) {
  {
    std::lock_guard<std::recursive_mutex> lock(c->noteMutex);
    if (c->notes.size() >= kListenerMaxNotes) c->notes.pop_front();
    c->notes.push_back(UINote{value, wnd, kind, text});
  }
  // Notified after the queue's lock is released, so the woken thread can take it at once.
  c->noteReady.notify_one();
}

void ListenerBroadcastNote(int64_t value, HWND wnd, int kind, const std::string& text) {
  // Held for the whole loop: ListenerForgetClient needs the same mutex, so no client can leave the
  // list while its pointer is in use.
  std::lock_guard<std::recursive_mutex> lock(HubMutex());
  for (ListenerClient* c : Snoopers()) ListenerEnqueueNote(c, value, wnd, kind, text);
}

namespace {

// Each verified snooping connection of the client's assistant.
template <typename F>
void ForEachPairedSnooper(ListenerClient* c, F&& f) {
  // Without this check, clients that have no pairing would count as paired with one another.
  if (!c->pairing) return;
  std::lock_guard<std::recursive_mutex> lock(HubMutex());
  for (ListenerClient* other : Snoopers()) {
    if (other->handshake == 1 && other->pairing == c->pairing) f(other);
  }
}

}  // namespace

void ListenerNoteWaitingForDialog(ListenerClient* c) {
  ForEachPairedSnooper(c, [](ListenerClient* s) { ListenerEnqueueNote(s, 0, nullptr, kNoteWaitingForDialog, ""); });
}

void ListenerNoteWaitingForLock(ListenerClient* c) {
  ForEachPairedSnooper(c, [](ListenerClient* s) {
    ListenerEnqueueNote(s, 0, nullptr, kNoteWaitingForLock, "");
  });
}

void ListenerNoteUserInputWaits(ListenerClient* owner) {
  std::lock_guard<std::recursive_mutex> lock(HubMutex());
  for (ListenerClient* s : Snoopers()) {
    if (s->handshake != 1) continue;
    // For an owner with pairing 7, a snooper paired 7 gets 1 and one paired 8 gets 0; a null or
    // unpaired owner gives 0 to all.
    const bool own = owner && owner->pairing && s->pairing == owner->pairing;
    ListenerEnqueueNote(s, own ? 1 : 0, nullptr, kNoteUserInputWaits, "");
  }
}

void ListenerForgetClient(ListenerClient* c) {
  {
    std::lock_guard<std::recursive_mutex> lock(HubMutex());
    auto& list = Snoopers();
    // The client is removed before the paired ones are told, so it does not queue the ending note
    // to itself. It has to leave before it is freed, since the list holds plain pointers.
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    ForEachPairedSnooper(c, [](ListenerClient* s) { ListenerEnqueueNote(s, 0, nullptr, -1, ""); });
  }
  PostStatus();
}

int TheActiveListenerClients = 0;

int CountActiveListenerClients() {
  std::lock_guard<std::recursive_mutex> lock(HubMutex());
  int n = TheActiveListenerClients;
  // Adds 1 for a verified snooper and 0 for another: 2 active clients with 3 snoopers, one
  // unverified, make 4.
  for (ListenerClient* c : Snoopers()) n += c->handshake == 1;
  return n;
}

bool ListenerSnoopCommand(ListenerClient* c, int code) {
  switch (code) {
    case 186: {  // STARTSNOOPING
      {
        std::lock_guard<std::recursive_mutex> lock(HubMutex());
        auto& list = Snoopers();
        // A repeated STARTSNOOPING must not list the client twice, or it would get each broadcast
        // note twice.
        if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
      }
      // Setting the same hooks again changes nothing, and STOPSNOOPING leaves them in place: with
      // an empty list they return early.
      SetUIEventNoteHook(SnoopNote);
      SetPlatformWindowNoteHook(SnoopPlatformWindow);
      PostStatus();
      return true;
    }
    case 187: {  // STOPSNOOPING
      {
        std::lock_guard<std::recursive_mutex> lock(HubMutex());
        auto& list = Snoopers();
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
      }
      PostStatus();
      return true;
    }
    case 188: Snoop(c); return true;
    case 189: {  // GETPARLUNEPOS
      const ParlunePlacement& p = TheParlunePlacement();
      for (int v : p.r) ListenerSendInt(c, v);
      ListenerSendInt(c, p.state);
      return true;
    }
    case 190: {  // SETPARLUNEPOS
      int v[5];
      // The first value pushed lies deepest, so depth 5 fills v[0] and the state on top of the
      // stack lands in v[4].
      for (int k = 0; k < 5; ++k) v[k] = ListenerStackInt(c, 5 - k);
      ListenerPop(c, 5);
      // Tested after the pop, so a refused request still leaves the stack without its arguments,
      // and the placement unchanged.
      if (c->argRefused) return true;
      ParlunePlacement& p = TheParlunePlacement();
      // The rectangle is taken only in state 0: "10 20 300 400 1" changes the state and keeps the
      // last normal rectangle.
      if (v[4] == 0) std::copy(v, v + 4, p.r);
      p.state = v[4];
      return true;
    }
    case 191:  // PLEASEMOVEME
      if (TheParluneReturnPlacement().state >= 0) TheParlunePlacement() = TheParluneReturnPlacement();
      PostState();
      return true;
    default: return false;
  }
}

// --- the notes every window posts ---

namespace {

std::string WindowPart(HWND wnd, bool panelFallback) {
  if (TheSceneInterface && wnd == TheSceneInterface->mainWindow) return "main window";
  char text[512] = "";
  GetWindowText(wnd, text, sizeof text);
  if (text[0] || !panelFallback || !TheSceneInterface) return text;
  for (int panel = 0; panel < kPanelCount; ++panel)
    if (TheSceneInterface->panelWindows[panel] == wnd) return std::string(kControlPanelNames[panel]) + " panel";
  return text;
}

std::string ClassOf(HWND wnd) {
  char name[256] = "";
  GetClassName(wnd, name, sizeof name);
  return name;
}

// Commands started and not finished, by window (main thread only).
struct ActiveCommand {
  HWND wnd;
  std::string text;
};
std::vector<ActiveCommand>& ActiveCommands() {
  static auto& stack = *new std::vector<ActiveCommand>();
  return stack;
}

// Gives "window|label|class", or an empty text when the window or control is gone. The low 16 bits
// are the id: 0x20065 is control 101, while ids from 40000 up are looked up as actions.
std::string CommandText(int64_t value, HWND wnd) {
  const int id = static_cast<int>(value & 0xFFFF);
  if (!wnd || !IsWindow(wnd)) return {};
  if (id < 40000) {
    HWND control = GetDlgItem(wnd, id);
    if (!control) return {};
    char text[512] = "";
    GetWindowText(control, text, sizeof text);
    return WindowPart(wnd, true) + "|" + text + "|" + ClassOf(control);
  }
  const char* action = FindActionNameById(id);
  return WindowPart(wnd, false) + "|" + (action ? action : "") + "|" + ClassOf(wnd);
}

UIBreadcrumbHook gBreadcrumb = nullptr;

}  // namespace

void SetUIBreadcrumbHook(UIBreadcrumbHook hook) { gBreadcrumb = hook; }

namespace {

// The user's actions as notes to the snooping clients (installed as the
// notes' hook when the first client starts snooping).
void SnoopNote(int value, HWND wnd, int kind) {
  {
    std::lock_guard<std::recursive_mutex> lock(HubMutex());
    if (Snoopers().empty()) return;
  }
  std::string text;
  if (kind == 1 || kind == 2) {
    if (gBreadcrumb) gBreadcrumb(kind == 1 ? "start" : "done", value & 0xFFFF);
    text = CommandText(value, wnd);
    auto& stack = ActiveCommands();
    if (kind == 1) {
      if (stack.size() >= kListenerMaxNotes) stack.erase(stack.begin());  // finished notes that never came
      // The text is kept from the start, because the window may be gone by the time the command is
      // done.
      stack.push_back({wnd, text});
    } else {
      // Newest first, as nested commands on one window finish from the inside: after starts A and
      // B, the first done takes B.
      for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->wnd != wnd) continue;
        if (text.empty()) text = it->text;
        // A reverse iterator's base() is one element further on, so next() comes first to erase
        // the entry just matched. The erase invalidates the iterators, hence the break.
        stack.erase(std::next(it).base());
        break;
      }
    }
  } else if (wnd && IsWindow(wnd)) {
    text = WindowPart(wnd, true);
  }
  ListenerBroadcastNote(value, wnd, kind, text);
}

// The platform's alerts and file choosers open and close as the program's
// dialogs do; no window or template of the program's stands for them, so
// their title is the note's whole text.
void SnoopPlatformWindow(int kind, const char* title) {
  {
    std::lock_guard<std::recursive_mutex> lock(HubMutex());
    if (Snoopers().empty()) return;
  }
  ListenerBroadcastNote(0, nullptr, kind, title);
}

}  // namespace
