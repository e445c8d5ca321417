// Another program's file drop, made as a file manager makes it: the XDND
// exchange on a connection of its own (plain Xlib), so the program under
// test hears it from the X server as from any other client. Used by the
// window tests and, as a small command, by the acceptance run.
#pragma once

enum class DropOutcome {
  kNoServer,      // no display, or no drop-aware window at the point
  kNotAccepted,   // the target's status said no drop; the source left
  kRefused,       // dropped, and the target finished with "not done"
  kTaken,         // dropped, and the target finished with "done"
  kNoAnswer,      // the target never finished within the time-out
};

// Drags `uri` (a file: URI) onto the drop-aware window under the screen
// point (found through any window manager's frames) and drops it there.
// Blocks, up to `timeoutMs` for each answer; call it from a thread other
// than the one serving the target's events when the target is this
// process.
DropOutcome DropFileAt(int x, int y, const char* uri, int timeoutMs = 10000);
const char* DropOutcomeName(DropOutcome outcome);
