// What the link's tests reach inside advlink.cpp.
#pragma once

#include <cstdint>

// Accepts the helper's connection on the listening socket before the
// deadline (milliseconds of the steady clock, see AdvNowMs): only from
// 127.0.0.1 and from a process of this user. The socket, -1 when the time
// ran out, -2 when accept failed.
int AdvAcceptHelper(int listener, int64_t deadlineMs);
int64_t AdvNowMs();
