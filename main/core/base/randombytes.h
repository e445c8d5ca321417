// The system's random bytes, for both programs: the PIN and the port of the
// command listener, the handshake's nonce, temporary names, the usage
// session's id.
#pragma once

#include <cstddef>
#include <string>

// Fills the buffer with n bytes from the kernel's random source: the
// getrandom call, or /dev/urandom where a sandbox refuses the call (ENOSYS,
// EPERM). An interrupted or not-yet-ready call is tried again a bounded
// number of times, never an error. False when no random bytes can be had;
// then *why (when not null) says what failed, in words for the user, and
// the buffer holds nothing to be used.
bool FillRandomBytes(void* out, size_t n, std::string* why = nullptr);
