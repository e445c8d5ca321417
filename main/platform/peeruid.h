// Who owns the other end of a loopback TCP connection.
#pragma once

// The uid of the process at the other end of a loopback TCP connection
// (the kernel's socket table), or -1 when it cannot be told.
long ListenerPeerUid(int socket);
