// System calls refused as a sandbox's seccomp filter refuses them (ENOSYS,
// EPERM, EAFNOSUPPORT), for a forked child of a test: the real filter, so
// the code under test meets what it meets in such a sandbox.
#pragma once

#include <functional>
#include <vector>

struct RefusedCall {
  long number;       // SYS_getrandom, SYS_socket...
  int error;         // the errno answered
  int family = -1;   // for SYS_socket: only sockets of this address family
};

// Installs the filter on every thread of this process; for a forked child
// only (it lasts to the process's end). False when it cannot be installed.
bool RefuseCalls(const std::vector<RefusedCall>& calls);

// Runs `fn` in a forked child under the filter: its answer as the child's
// exit status (0 to 125), 126 when the filter could not be installed, -1
// when the child did not end within `seconds` (then killed), 128 plus the
// signal that ended it.
int RunWithCallsRefused(const std::vector<RefusedCall>& calls, const std::function<int()>& fn, int seconds);
