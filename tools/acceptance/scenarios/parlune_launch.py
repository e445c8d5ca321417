"""The support bar's Parlune button (the Window menu's Parlune command)
with an empty user folder starts the staged assistant with the listener's
port and PIN; the assistant connects with them, and the placement of its
chat window reaches the main program (GETPARLUNEPOS answers it)."""

import os
import shutil
import signal
import socket
import time

import steps
from listenerclient import own_assistant
from qmacc import Failure


def staged_copy(s, assistant=True):
    """The program laid out in a folder of the session's own, beside the
    staged assistant (none with `assistant` false: the scenario puts its own
    there or wants it missing), so nothing is added to the build's stage."""
    program = os.path.realpath(s.program)
    macos = os.path.dirname(program)
    bundle = os.path.dirname(os.path.dirname(macos))
    stage = os.path.dirname(bundle)
    app = os.path.join(s.work, "Quillmere")
    own_macos = os.path.join(app, os.path.basename(bundle), "Contents", "MacOS")
    os.makedirs(own_macos)
    os.makedirs(os.path.join(app, os.path.basename(bundle), "Contents", "Resources"))
    own_program = os.path.join(own_macos, os.path.basename(program))
    try:
        os.link(program, own_program)
    except OSError:
        shutil.copy2(program, own_program)
    os.symlink(os.path.join(stage, "support"), os.path.join(app, "support"))
    if not assistant:
        return app, own_program
    staged = os.path.join(stage, "Parlune.app")
    if not os.path.exists(os.path.join(staged, "Contents", "MacOS", "parlune")):
        raise Failure("no staged assistant at %s" % staged)
    os.symlink(staged, os.path.join(app, "Parlune.app"))
    return app, own_program


def placement(port, pin):
    """GETPARLUNEPOS's five numbers, asked as a plain client would."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as c:
        c.sendall((pin + "\nGETPARLUNEPOS\n").encode())
        reply = b""
        while not reply.endswith(b"\r\n"):
            part = c.recv(200)
            if not part:
                break
            reply += part
    return [int(w) for w in reply.split()]


def run(s):
    app, program = staged_copy(s)
    s.program = program
    steps.first_start(s)
    steps.press_support_bar_parlune(s)
    s.settle(1.0)
    found = []
    steps.wait_until(s, lambda: found.append(own_assistant(app)) or found[-1], 30, "the assistant")
    pid, args = found[-1]
    try:
        # The PIN in its environment, which only the user can read, never on
        # its command line, which every local user can.
        if args[0] != "-port" or not args[1].isdigit() or "-pin" in args:
            raise Failure("the assistant's command line is %r" % args)
        if not args.handed_pin or len(args.handed_pin) != 12 or args.handed_pin in args:
            raise Failure("the assistant was handed the PIN %r beside the command line %r" % (args.handed_pin, args))
        if "-min" in args or "-at" not in args:
            raise Failure("the assistant's command line is %r" % args)
        port, pin = int(args[1]), args.handed_pin
        seen = []

        def placed():
            seen.append(placement(port, pin))
            r = seen[-1]
            return len(r) == 5 and r[2] > r[0] and r[3] > r[1]

        try:
            steps.wait_until(s, placed, 30, "the chat window's placement")
        except Failure:
            raise Failure("GETPARLUNEPOS answered %r" % (seen[-1:],))
        except OSError as e:
            # Whether the listener stopped with the program still running
            # (its output then names the accept error) or the program ended.
            state = "still runs" if s.running() else "ended with status %r" % s.proc.poll()
            raise Failure("the listener on port %d: %s; the program %s" % (port, e, state))
        s.screenshot("assistant-connected")
    finally:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    steps.quit_program(s)
