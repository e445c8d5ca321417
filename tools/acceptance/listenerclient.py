"""A plain client of the main program's listener, as a person's script is:
the PIN line, then request lines and their reply lines, no handshake.
Every read has a deadline."""

import os
import signal
import socket
import time

from qmacc import Failure, deadline_loop


class Observer:
    def __init__(self, port, pin, seconds=10):
        # A program just started may not listen yet: a refused connection
        # is tried again until the deadline.
        end = time.monotonic() + seconds
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=seconds)
                break
            except ConnectionRefusedError:
                if time.monotonic() > end:
                    raise Failure("the listener on port %d refused the connection for %gs" % (port, seconds))
                time.sleep(0.2)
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


class Arguments(list):
    """A process's arguments, with the PIN its starter handed over in its
    environment (QUILLMERE_PIN; None when none was): the program keeps the
    PIN off the command line, which every local user can read."""

    def __init__(self, words, handed_pin):
        super().__init__(words)
        self.handed_pin = handed_pin


def arguments(pid):
    """The arguments of process `pid` after its executable's, as Arguments."""
    with open("/proc/%d/cmdline" % pid, "rb") as f:
        words = [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
    pin = None
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            for entry in f.read().split(b"\0"):
                if entry.startswith(b"QUILLMERE_PIN="):
                    pin = entry.split(b"=", 1)[1].decode(errors="replace")
    except OSError:
        pass
    return Arguments(words[1:], pin)


def own_assistant(app):
    """The pid and arguments of the assistant started from the program
    laid out in `app` (a folder of this scenario's own), or None: another
    run's assistant on this machine is never taken for it."""
    # By the path it was started with: the bundle itself is a link to the
    # build's, which every run shares.
    tail = os.path.join("Parlune.app", "Contents", "MacOS", "parlune")
    mine = {os.path.join(app, tail), os.path.join(os.path.realpath(app), tail)}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % name, "rb") as f:
                args = f.read().split(b"\0")
        except OSError:
            continue
        if args and os.path.normpath(args[0].decode(errors="replace")) in mine:
            try:
                return int(name), arguments(int(name))
            except OSError:
                continue
    return None


def wait_own_assistant(s, app, seconds=30):
    """The pid and arguments of the assistant the program laid out in `app`
    started (Window > Parlune), once it runs."""
    for _ in deadline_loop(seconds, "the assistant"):
        s.check_alive()
        found = own_assistant(app)
        if found:
            return found


def port_and_pin(args):
    """The port of the command line and the PIN: the one handed over in the
    environment, else a "-pin" typed there."""
    pin = getattr(args, "handed_pin", None)
    if pin is None:
        pin = args[args.index("-pin") + 1]
    return int(args[args.index("-port") + 1]), pin


def linked_assistant(s, app, chat_title):
    """Window > Parlune, its chat window moved down to the left (it floats
    above the program's windows and would hide a dialog's buttons), and a
    plain client on the port and PIN the program gave the assistant: the
    chat's window, the assistant's pid and the client."""
    s.menu("Window", "Parlune")
    chat = s.wait_window(chat_title, seconds=30)
    pid, args = wait_own_assistant(s, app)
    s.run_xdotool("windowmove", "--sync", str(chat), "0", "600")
    try:
        return chat, pid, Observer(*port_and_pin(args))
    except Failure:
        end(pid)
        raise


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
