// Window timers on GLib time-outs of the default main context, so they fire
// in every loop of the main thread, modal ones included.
#include "platform/timer.h"

#include <glib.h>

#include "platform/macwindow.h"
#include "platform/message.h"
#include "platform/window.h"

namespace {

MacTimerEntry* gWindowlessTimers = nullptr;

// The time-out's own copy of (window, id): it outlives a killed entry until
// GLib has let go of the source.
struct TimerDelegate {
  HWND hwnd;
  UINT id;
};

gboolean Fired(gpointer data) {
  const TimerDelegate* d = static_cast<TimerDelegate*>(data);
  if (d->hwnd && IsWindow(d->hwnd)) SendMessage(d->hwnd, WM_TIMER, d->id, 0);
  return G_SOURCE_CONTINUE;
}

void FreeDelegate(gpointer data) { delete static_cast<TimerDelegate*>(data); }

MacTimerEntry** ListOf(HWND hwnd) { return hwnd ? &hwnd->timers : &gWindowlessTimers; }

}  // namespace

UINT SetTimer(HWND hwnd, UINT id, UINT milliseconds, TIMERPROC) {
  if (hwnd && !IsWindow(hwnd)) return 0;
  MacTimerEntry** list = ListOf(hwnd);
  MacTimerEntry* entry = *list;
  while (entry && entry->id != id) entry = entry->next;
  if (entry) {
    g_source_remove(entry->source);
  } else {
    entry = new MacTimerEntry{0, hwnd, id, *list};
    *list = entry;
  }
  // An interval of 0 would spin the loop; 1 ms is the shortest interval.
  guint interval = milliseconds ? milliseconds : 1;
  entry->source = g_timeout_add_full(G_PRIORITY_DEFAULT, interval, Fired,
                                     new TimerDelegate{hwnd, id}, FreeDelegate);
  return id;
}

BOOL KillTimer(HWND hwnd, UINT id) {
  if (hwnd && !IsWindow(hwnd)) return FALSE;
  for (MacTimerEntry** link = ListOf(hwnd); *link; link = &(*link)->next) {
    MacTimerEntry* entry = *link;
    if (entry->id != id) continue;
    *link = entry->next;
    g_source_remove(entry->source);
    delete entry;
    return TRUE;
  }
  return FALSE;
}

void KillAllTimers(HWND hwnd) {
  MacTimerEntry** list = ListOf(hwnd);
  while (MacTimerEntry* entry = *list) {
    *list = entry->next;
    g_source_remove(entry->source);
    delete entry;
  }
}
