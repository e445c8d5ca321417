"""A plain client of the main program's listener, as a person's script is:
the PIN line, then request lines and their reply lines, no handshake.
Every read has a deadline."""

import os
import signal
import socket
import time

from qmacc import Failure


class Observer:
    def __init__(self, port, pin, seconds=10):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=seconds)
        self.sock.sendall((pin + "\n").encode())

    def send(self, data):
        self.sock.sendall(data)

    def ask(self, line, seconds=10):
        """The reply line of one request line, stripped; "" for none."""
        self.sock.settimeout(seconds)
        self.sock.sendall((line + "\n").encode())
        reply = b""
        end = time.monotonic() + seconds
        while not reply.endswith(b"\r\n"):
            if time.monotonic() > end:
                raise Failure("no reply to %r within %gs" % (line, seconds))
            part = self.sock.recv(4096)
            if not part:
                raise Failure("the listener closed the connection on %r" % line)
            reply += part
        return reply[:-2].decode(errors="replace").strip()

    def close(self):
        self.sock.close()


def end(pid, seconds=10):
    """Ends a process this scenario started (only that one, by its pid), by
    SIGTERM and then SIGKILL past the deadline."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    end_at = time.monotonic() + seconds
    while time.monotonic() < end_at:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.1)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
