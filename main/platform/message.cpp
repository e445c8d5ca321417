// Message delivery. Sends and posts that must reach the main thread go
// through one FIFO queue, a GLib source on the default main context; every
// loop that runs that context (the application loop, modal dialogs, menus,
// alerts) serves it, nested loops included.
#include "platform/message.h"

#include <glib.h>
#include <pthread.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/kernel.h"
#include "platform/modalserve.h"
#include "platform/macwindow.h"
#include "platform/window.h"

namespace {

// The thread that runs static set-up is the process's first thread; the
// caller of InitApplication confirms it.
pthread_t gMainThread = pthread_self();

// One call carried to the main thread (a send that waits, or a post).
struct InterThreadMessage {
  HWND hWnd;
  UINT Msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT Result = 0;
  bool waits = false;
  bool done = false;
  LRESULT (*call)(void*) = nullptr;  // a function call carried instead of a message
  void* callData = nullptr;

  // On the main thread; the window is checked now, at delivery.
  void Execute() {
    if (call) {
      Result = call(callData);
    } else if (hWnd && IsWindow(hWnd)) {
      Result = SendMessage(hWnd, Msg, wParam, lParam);
    }
  }
};

std::mutex gQueueMutex;
std::condition_variable gDelivered;
std::deque<InterThreadMessage*> gQueue;
std::once_flag gSourceOnce;
void (*gWakeHook)() = nullptr;
MessagePreFilter gPreFilter = nullptr;

bool QueueNonEmpty() {
  std::lock_guard<std::mutex> lock(gQueueMutex);
  return !gQueue.empty();
}

gboolean QueuePrepare(GSource*, gint* timeout) {
  *timeout = -1;
  return QueueNonEmpty();
}

gboolean QueueCheck(GSource*) { return QueueNonEmpty(); }

// Calls of the queue running now, nested ones included, and whether the
// outermost of them was served by the outermost loop's own dispatch (not by
// a nested loop, nor by a wait inside an event's handler).
int gExecuting = 0;
bool gServedFromLoopTop = false;

gboolean QueueDispatch(GSource*, GSourceFunc, gpointer) {
  const bool outer = gServedFromLoopTop;
  gServedFromLoopTop = g_main_depth() == 1 && gExecuting == 0;
  ServeSendQueue();
  gServedFromLoopTop = outer;
  return G_SOURCE_CONTINUE;
}

GSourceFuncs gQueueFuncs = {QueuePrepare, QueueCheck, QueueDispatch, nullptr, nullptr, nullptr};

void AttachQueueSource() {
  std::call_once(gSourceOnce, [] {
    GSource* source = g_source_new(&gQueueFuncs, sizeof(GSource));
    // Served again by loops nested inside a delivered message (a modal
    // dialog opened from a posted message keeps receiving posts).
    g_source_set_can_recurse(source, TRUE);
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_name(source, "window message queue");
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
  });
}

void Enqueue(InterThreadMessage* m) {
  AttachQueueSource();
  {
    std::lock_guard<std::mutex> lock(gQueueMutex);
    gQueue.push_back(m);
  }
  g_main_context_wakeup(g_main_context_default());
  if (gWakeHook) gWakeHook();
}

}  // namespace

// When the main thread ends the process normally (a start-up step or a
// batch run that never entered a loop), sends still waiting in the queue
// are delivered first: a worker's assertion report waits there, and the
// report is what must end the process, not an exit that leaves its sender
// blocked. Posts, which nobody waits for, are dropped.
void DeliverWaitingSendsAtExit() {
  if (!IsMainThread()) return;
  for (int round = 0; round < 100; ++round) {
    std::deque<InterThreadMessage*> pending;
    {
      std::lock_guard<std::mutex> lock(gQueueMutex);
      pending.swap(gQueue);
    }
    if (pending.empty()) return;
    for (InterThreadMessage* m : pending) {
      if (!m->waits) {
        delete m;
        continue;
      }
      m->Execute();
      std::lock_guard<std::mutex> lock(gQueueMutex);
      m->done = true;
      gDelivered.notify_all();
    }
  }
}

void SetMainThreadToCaller() {
  gMainThread = pthread_self();
  // Registered after every static of this file exists, so it runs before
  // they are destroyed.
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(DeliverWaitingSendsAtExit); });
}

bool IsMainThread() { return pthread_equal(pthread_self(), gMainThread); }

bool ServedAtLoopTop() { return IsMainThread() && gServedFromLoopTop && gExecuting == 1; }

namespace {
// Kernel waits on the main thread serve the queue from static set-up on,
// as the queue itself does.
const bool gWaitHookInstalled = (InstallMainThreadWaitHook({IsMainThread, ServeSendQueue}), true);
}  // namespace

bool IsOwnerThread(HWND hwnd) {
  if (!IsWindow(hwnd)) return false;
  return pthread_equal(pthread_self(), hwnd->ownerThread);
}

void SetMessagePreFilter(MessagePreFilter filter) { gPreFilter = filter; }
void SetSendQueueWakeHook(void (*hook)()) { gWakeHook = hook; }

int ServePendingEvents() {
  if (!IsMainThread()) return 0;
  ServeSendQueue();
  // Bounded: sources that are always ready (idle work) must not keep the
  // caller here.
  int n = 0;
  while (n < 200 && g_main_context_pending(nullptr)) {
    g_main_context_iteration(nullptr, FALSE);
    ++n;
  }
  return n;
}

bool ServeEventsUntil(bool (*ready)(void*), void* data, int timeoutMs) {
  if (!IsMainThread()) return ready(data);
  bool due = false;
  const guint timer = g_timeout_add(static_cast<guint>(timeoutMs > 0 ? timeoutMs : 0), [](gpointer d) {
    *static_cast<bool*>(d) = true;
    return G_SOURCE_REMOVE;
  }, &due);
  bool answer = ready(data);
  while (!answer && !due) {
    g_main_context_iteration(nullptr, TRUE);
    answer = ready(data);
  }
  if (!due) g_source_remove(timer);
  return answer;
}

void WakeMainLoop() { g_main_context_wakeup(g_main_context_default()); }

namespace {

struct InsideModals {
  bool (*due)(void*) = nullptr;
  void (*serve)(void*) = nullptr;
  void* data = nullptr;
  GSource* source = nullptr;
};
InsideModals gInsideModals;

bool InsideModalsDue() { return gInsideModals.due && IsModalRunning() && gInsideModals.due(gInsideModals.data); }

gboolean InsideModalsPrepare(GSource*, gint* timeout) {
  *timeout = -1;
  return InsideModalsDue();
}

gboolean InsideModalsCheck(GSource*) { return InsideModalsDue(); }

gboolean InsideModalsDispatch(GSource*, GSourceFunc, gpointer) {
  if (InsideModalsDue()) gInsideModals.serve(gInsideModals.data);
  return G_SOURCE_CONTINUE;
}

GSourceFuncs gInsideModalsFuncs = {InsideModalsPrepare, InsideModalsCheck, InsideModalsDispatch, nullptr, nullptr,
                                   nullptr};

}  // namespace

void ServeInsideModalLoops(bool (*due)(void*), void (*serve)(void*), void* data) {
  if (!IsMainThread()) return;
  gInsideModals.due = due && serve ? due : nullptr;
  gInsideModals.serve = serve;
  gInsideModals.data = data;
  if (gInsideModals.due && !gInsideModals.source) {
    // Not recursing (GLib's default): a served call that opens a modal
    // loop of its own is answered by that loop's end.
    gInsideModals.source = g_source_new(&gInsideModalsFuncs, sizeof(GSource));
    g_source_set_priority(gInsideModals.source, G_PRIORITY_DEFAULT);
    g_source_set_name(gInsideModals.source, "served inside modal loops");
    g_source_attach(gInsideModals.source, g_main_context_default());
  } else if (!gInsideModals.due && gInsideModals.source) {
    g_source_destroy(gInsideModals.source);
    g_source_unref(gInsideModals.source);
    gInsideModals.source = nullptr;
  }
}

int ServeSendQueue() {
  if (!IsMainThread()) return 0;
  // Only what is queued now: a worker that keeps posting cannot starve the
  // events and timers of this loop.
  size_t pending;
  {
    std::lock_guard<std::mutex> lock(gQueueMutex);
    pending = gQueue.size();
  }
  int served = 0;
  for (; pending > 0; --pending) {
    InterThreadMessage* m;
    {
      std::lock_guard<std::mutex> lock(gQueueMutex);
      if (gQueue.empty()) break;
      m = gQueue.front();
      gQueue.pop_front();
    }
    ++gExecuting;
    m->Execute();
    --gExecuting;
    ++served;
    if (m->waits) {
      std::lock_guard<std::mutex> lock(gQueueMutex);
      m->done = true;
      gDelivered.notify_all();
    } else {
      delete m;
    }
  }
  return served;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hwnd || !IsWindow(hwnd)) return 0;
  if (!pthread_equal(pthread_self(), hwnd->ownerThread)) {
    if (!IsMainThread()) {
      InterThreadMessage m{hwnd, msg, wParam, lParam};
      m.waits = true;
      Enqueue(&m);
      std::unique_lock<std::mutex> lock(gQueueMutex);
      gDelivered.wait(lock, [&] { return m.done; });
      return m.Result;
    }
    // The main thread never waits on itself: it delivers at once.
  }
  if (!hwnd->wndProc || (!hwnd->nsWindow && !hwnd->nsView)) return 0;
  if (gPreFilter) {
    LRESULT result = 0;
    if (gPreFilter(hwnd, msg, wParam, lParam, &result)) return result;
  }
  return hwnd->wndProc(hwnd, msg, wParam, lParam);
}

LRESULT CallOnMainThread(LRESULT (*fn)(void*), void* data) {
  if (!fn) return 0;
  if (IsMainThread()) return fn(data);
  InterThreadMessage m{nullptr, 0, 0, 0};
  m.waits = true;
  m.call = fn;
  m.callData = data;
  Enqueue(&m);
  std::unique_lock<std::mutex> lock(gQueueMutex);
  gDelivered.wait(lock, [&] { return m.done; });
  return m.Result;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Enqueue(new InterThreadMessage{hwnd, msg, wParam, lParam});
  return TRUE;
}

void PostCall(LRESULT (*fn)(void*), void* data) {
  if (!fn) return;
  auto* m = new InterThreadMessage{nullptr, 0, 0, 0};
  m->call = fn;
  m->callData = data;
  Enqueue(m);
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}
