// SIGTERM seen off the main thread: the main loop hears the signal only when
// it runs, and a main thread held by a client of the command connection
// (its lock) does not run it. Code that holds the main thread asks here.
#pragma once

// Starts, once, a thread of its own that notes SIGTERM beside the main
// loop's own handling of it (which still runs when the loop next does).
// Only while the program has a display: without one the signal keeps its
// default action, which a watch would take away.
void WatchTermination();
// Whether SIGTERM has come since WatchTermination.
bool TerminationSeen();
