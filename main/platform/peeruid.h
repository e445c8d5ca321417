// Who owns the other end of a loopback TCP connection.
#pragma once

// The uid of the process at the other end of a loopback TCP connection
// (the kernel's socket table), or -1 when it cannot be told, as while the
// other end is a connection its listener has not accepted yet.
long ListenerPeerUid(int socket);
// The pid of the process that listens on 127.0.0.1:`port` (its socket in
// the kernel's table, then the process holding that socket among this
// user's), other than this one; -1 when none can be told.
long ListeningProcess(int port);
