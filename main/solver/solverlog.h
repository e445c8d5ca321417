// Solver output lines: the one channel through which every routine of a
// solve reports to the user, from any thread. A line goes to the output
// listener (when set), to the open solver dialog's pending lines, and to the
// scene's solver-output text (scene setting 76) that the Solver Output view
// shows. With neither a dialog nor a listener nothing is stored at all.
//
// A line that begins with a carriage return replaces the previous one
// (progress counters). Pending lines reach the dialog's list when the dialog
// receives kMsgSolverLogFlush, at most every 2 seconds or on SolverLogFlush,
// so a solve that prints many lines does not wait on the user interface for
// each. The dialog is reached only through SendMessage, which carries the
// call to the main thread.
//
// Undo: the output text is part of the solve's undo unit (Cancel restores
// it), but the hold records its old value once, not once per line.
#pragma once

#include <cstdint>

#include "core/base/tab.h"
#include "core/base/win32.h"

class QilI;

// Sent to the solver dialog: take the pending lines (SolverLogTakePending).
constexpr UINT kMsgSolverLogFlush = 3856;

// Adds one line.
void SolverLogAppend(QilI* scene, const char* text);
// Moves the collected lines into an open dialog now.
void SolverLogFlush(QilI* scene);
// printf-style line, also written to the debug trace; formats nothing
// without a dialog or listener. A line longer than 4095 bytes is cut there.
void SolverLogf(QilI* scene, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The dialog's side of kMsgSolverLogFlush: appends the pending lines to
// `out` (the caller frees them) and empties the pending list.
void SolverLogTakePending(QilI* scene, Tab<char*>* out);

// The clock of the 2-second flush, in MonotonicTicks units; null restores
// the real one. For tests, which must not wait on the wall clock.
using SolverLogClock = uint64_t (*)();
void SetSolverLogClock(SolverLogClock clock);
