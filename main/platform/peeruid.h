// Who owns the other end of a loopback TCP connection, and who listens on
// a port: the kernel's socket table (sock_diag, else /proc/net/tcp where a
// sandbox refuses netlink sockets).
#pragma once

#include <string>

// The uid of the process at the other end of a loopback TCP connection,
// or -1 when it cannot be told, as while the other end is a connection its
// listener has not accepted yet. *error (when not null) is 0 then, or the
// errno of why the table could not be read at all (PeerTableRefusedText).
long ListenerPeerUid(int socket, int* error = nullptr);
// The pid of the process that listens on 127.0.0.1:`port` (its socket in
// the kernel's table, then the process holding that socket among this
// user's), other than this one; -1 when none can be told, with *error as
// ListenerPeerUid's.
long ListeningProcess(int port, int* error = nullptr);
// Why the table could not be read, in words for the user, for the errno
// ListenerPeerUid or ListeningProcess gave.
std::string PeerTableRefusedText(int error);
