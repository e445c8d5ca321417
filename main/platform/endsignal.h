// Catching the signals that end a session (platform/signallist.h) on the
// main context.
#pragma once

#include "platform/signallist.h"

// Catches each end signal; `onEnd` then runs on the main context (from the
// loop, never from the handler), once for each signal, at its first. An
// ignore of SIGHUP, SIGINT or SIGQUIT found here, the starter's, is kept
// (KeepsInheritedIgnore). Also ignores SIGXFSZ. Called once, by the start
// with a display: without one the signals keep their default actions, as
// there is no window to tell.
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
