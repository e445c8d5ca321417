#include "platform/endsignal.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

const EndSignal kEndSignals[] = {
    {SIGHUP, true},  {SIGINT, true},   {SIGQUIT, true}, {SIGTERM, true},
    {SIGUSR1, true}, {SIGUSR2, true},  {SIGALRM, true}, {SIGVTALRM, true},
    {SIGPROF, true}, {SIGXCPU, false}, {SIGPWR, true},
};
const size_t kEndSignalCount = sizeof kEndSignals / sizeof kEndSignals[0];

namespace {

std::atomic<bool> gArrived{false};
int gWake[2] = {-1, -1};
void (*gOnEnd)(int) = nullptr;

// Only what a handler may do: note it and wake the loop. A full pipe drops
// the byte; the loop still has the one before it to read.
void Caught(int signal) {
  const int saved = errno;
  gArrived = true;
  const unsigned char b = static_cast<unsigned char>(signal);
  if (write(gWake[1], &b, 1) < 0) {
  }
  errno = saved;
}

const EndSignal* Find(int signal) {
  for (size_t i = 0; i < kEndSignalCount; ++i)
    if (kEndSignals[i].number == signal) return &kEndSignals[i];
  return nullptr;
}

gboolean Drain(gint fd, GIOCondition, gpointer) {
  unsigned char got[64];
  const ssize_t n = read(fd, got, sizeof got);
  for (ssize_t i = 0; i < n; ++i) {
    const EndSignal* s = Find(got[i]);
    if (!s) continue;
    // Each is handled at its first arrival only (two may have come before
    // the loop ran; one that stays caught keeps coming).
    static bool handled[NSIG];
    if (handled[s->number]) continue;
    handled[s->number] = true;
    if (s->once) std::signal(s->number, SIG_DFL);
    if (gOnEnd) gOnEnd(s->number);
  }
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
  // Not heard in loops nested inside its own handling (the shut-down save's
  // questions): the session is ending already.
  g_unix_fd_add(gWake[0], G_IO_IN, Drain, nullptr);
  struct sigaction action {};
  action.sa_handler = Caught;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kEndSignalCount; ++i) sigaction(kEndSignals[i].number, &action, nullptr);
}

bool EndSignalArrived() { return gArrived.load(); }
