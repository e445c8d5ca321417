// A fatal GLib log message (G_LOG_LEVEL_ERROR, or a critical or warning made
// fatal by G_DEBUG=fatal-criticals or fatal-warnings) ends the process inside
// GLib, by a trap, as soon as the message's handler returns.
#pragma once

// Has every such message keep a changed scene first, as the assertion
// report's save does (the crash-recovery copy and the note the next start
// offers it by), on the main thread and outside any signal handler; then
// GLib ends the process as it would have. Once per process; start-up.
void InstallFatalLogKeeper();
