// The session's end seen off the main thread: the main loop hears an end
// signal only when it runs, and a main thread held by a client of the
// command connection (its lock) does not run it. Code that holds the main
// thread asks here.
#pragma once

// Nothing to start any more: the end signals' own handler notes each one
// (platform/endsignal.h). Kept for the callers that hold the main thread.
void WatchTermination();
// Whether an end signal (SIGTERM, SIGHUP, SIGINT and the rest of the table)
// has come. Only while the program has a display: without one the signals
// keep their default actions.
bool TerminationSeen();
