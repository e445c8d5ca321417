// The signals that end a session, from signal(7): every one whose default
// action ends the process, but for the faults (the crash reporter's) and
// SIGXFSZ, which is ignored so that a file-size limit fails the write with
// EFBIG, said as a failed save, instead of ending the program inside it.
#pragma once

#include <cstddef>

struct EndSignal {
  int number;
  // Whether its default action comes back once it has been handled, so a
  // second one ends the process even when the first was not obeyed. SIGXCPU
  // stays caught: the kernel sends it again each second of processor time,
  // which would end the shut-down save it began, and its hard limit ends the
  // process anyway.
  bool once;
};

// Every end signal, in one table.
extern const EndSignal kEndSignals[];
extern const size_t kEndSignalCount;

// Catches each end signal; `onEnd` then runs on the main context (from the
// loop, never from the handler), once for each signal, at its first. Also
// ignores SIGXFSZ. Called once, by the start with a display: without one the
// signals keep their default actions, as there is no window to tell.
void CatchEndSignals(void (*onEnd)(int signal));
// Ignores SIGXFSZ (whatever else the start does).
void IgnoreFileSizeSignal();
// Whether an end signal has arrived since CatchEndSignals: set by the
// handler itself, so a thread that holds the main loop sees it.
bool EndSignalArrived();

// While a question is open that the session's end must answer, also when
// it was asked inside the handling of an end signal (when the loop hears no
// other): `onSignal` runs on the main context at every end signal that
// arrives, and the signals stay caught meanwhile. False when the signals
// are not caught (no display) or another question watches.
bool WatchEndSignalsWhileAsking(void (*onSignal)(int signal));
void StopWatchingEndSignals();
