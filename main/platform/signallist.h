// The signals that end a session, from signal(7): every one whose default
// action ends the process, the real-time ones included, but for the faults
// (the crash reporter's), SIGSYS and SIGPIPE, which only a call or a write
// of the process's own raises, and SIGXFSZ, which is ignored so that a
// file-size limit fails the write with EFBIG, said as a failed save,
// instead of ending the program inside it.
#pragma once

#include <csignal>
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

// Every end signal, in one table: the named ones, then SIGRTMIN to SIGRTMAX
// (which the C library settles at run time). Not for a signal handler: the
// first call builds the table.
const EndSignal* EndSignals(size_t* count);
// The entry of `signal`, or null when it is no end signal.
const EndSignal* FindEndSignal(int signal);
// Adds every end signal to `set`.
void AddEndSignals(sigset_t* set);
// Whether an ignore of `signal` inherited from the starter stays: SIGHUP
// (nohup's), SIGINT and SIGQUIT (a shell's background job, which the
// terminal's Ctrl+C and Ctrl+\ must not end).
bool KeepsInheritedIgnore(int signal);
