// Who owns the other end of a loopback TCP connection.
#pragma once

// The uid of the process at the other end of a loopback TCP connection
// (the kernel's socket table), or -1 when it cannot be told, as while the
// other end is a connection its listener has not accepted yet.
long ListenerPeerUid(int socket);
