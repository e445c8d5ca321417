#include "platform/endsignal.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

std::atomic<bool> gArrived{false};
// The loop's pipe, and a question's (-1 while none watches).
int gWake[2] = {-1, -1};
std::atomic<int> gAskWrite{-1};
int gAsk[2] = {-1, -1};
guint gAskSource = 0;
void (*gOnEnd)(int) = nullptr;
void (*gOnAsking)(int) = nullptr;
bool gHandled[NSIG];
// The starter's ignores that stay (nohup's SIGHUP, a background job's
// SIGINT), read once before the first catch replaces any.
bool gKeptIgnore[NSIG];

// Only what a handler may do: note it and wake the loop (and a question
// that watches). A full pipe drops the byte; the reader still has the one
// before it.
void Caught(int signal) {
  const int saved = errno;
  gArrived = true;
  const unsigned char b = static_cast<unsigned char>(signal);
  if (write(gWake[1], &b, 1) < 0) {
  }
  const int ask = gAskWrite.load();
  if (ask >= 0 && write(ask, &b, 1) < 0) {
  }
  errno = saved;
}

const EndSignal* Find(int signal) {
  const EndSignal* s = FindEndSignal(signal);
  return s && !gKeptIgnore[s->number] ? s : nullptr;
}

void NoteKeptIgnores() {
  size_t n = 0;
  const EndSignal* all = EndSignals(&n);
  for (size_t i = 0; i < n; ++i) {
    struct sigaction now {};
    const int s = all[i].number;
    gKeptIgnore[s] = KeepsInheritedIgnore(s) && sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
  }
}

void CatchAll() {
  struct sigaction action {};
  action.sa_handler = Caught;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  size_t n = 0;
  const EndSignal* all = EndSignals(&n);
  for (size_t i = 0; i < n; ++i)
    if (!gKeptIgnore[all[i].number]) sigaction(all[i].number, &action, nullptr);
}

gboolean Drain(gint fd, GIOCondition, gpointer) {
  unsigned char got[64];
  const ssize_t n = read(fd, got, sizeof got);
  for (ssize_t i = 0; i < n; ++i) {
    const EndSignal* s = Find(got[i]);
    if (!s) continue;
    // Each is handled at its first arrival only (two may have come before
    // the loop ran; one that stays caught keeps coming).
    if (gHandled[s->number]) continue;
    gHandled[s->number] = true;
    if (s->once && !gOnAsking) std::signal(s->number, SIG_DFL);
    if (gOnEnd) gOnEnd(s->number);
  }
  return G_SOURCE_CONTINUE;
}

gboolean DrainAsking(gint fd, GIOCondition, gpointer) {
  unsigned char got[64];
  const ssize_t n = read(fd, got, sizeof got);
  for (ssize_t i = 0; i < n; ++i)
    if (gOnAsking && Find(got[i])) gOnAsking(got[i]);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

void CatchEndSignals(void (*onEnd)(int signal)) {
  IgnoreFileSizeSignal();
  if (gWake[0] >= 0) return;
  if (pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) {
    gWake[0] = gWake[1] = -1;
    return;  // no pipe: the signals keep their default actions
  }
  gOnEnd = onEnd;
  NoteKeptIgnores();
  // Not heard in loops nested inside its own handling (the shut-down save's
  // questions): the session is ending already.
  g_unix_fd_add(gWake[0], G_IO_IN, Drain, nullptr);
  CatchAll();
}

bool EndSignalArrived() { return gArrived.load(); }

bool WatchEndSignalsWhileAsking(void (*onSignal)(int signal)) {
  if (gWake[0] < 0 || gOnAsking) return false;
  if (gAsk[0] < 0 && pipe2(gAsk, O_CLOEXEC | O_NONBLOCK) != 0) {
    gAsk[0] = gAsk[1] = -1;
    return false;
  }
  gOnAsking = onSignal;
  gAskSource = g_unix_fd_add(gAsk[0], G_IO_IN, DrainAsking, nullptr);
  gAskWrite = gAsk[1];
  CatchAll();
  return true;
}

void StopWatchingEndSignals() {
  if (!gOnAsking) return;
  gAskWrite = -1;
  g_source_remove(gAskSource);
  gAskSource = 0;
  gOnAsking = nullptr;
  // Those handled meanwhile have their default action again.
  size_t n = 0;
  const EndSignal* all = EndSignals(&n);
  for (size_t i = 0; i < n; ++i)
    if (all[i].once && gHandled[all[i].number]) std::signal(all[i].number, SIG_DFL);
}
