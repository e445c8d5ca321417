"""The support bar's Parlune button (the Window menu's Parlune command)
with an empty user folder starts the assistant (here a
stand-in executable in the application folder) with the listener's port and
PIN; the stand-in connects with them and its request line is answered."""

import os
import shutil

import steps
from qmacc import Failure

FAKE = """#!/usr/bin/python3
import os, socket, sys
out = %r
sys.stderr = open(out + ".err", "w")
args = sys.argv[1:]
with open(out + ".args", "w") as f:
    f.write("\\n".join(args) + "\\n")
port = int(args[args.index("-port") + 1])
pin = args[args.index("-pin") + 1]
s = socket.create_connection(("127.0.0.1", port), timeout=10)
s.sendall((pin + '\\n1 2.5 "a b" DEPTH\\n').encode())
reply = b""
while not reply.endswith(b"\\r\\n"):
    part = s.recv(100)
    if not part:
        break
    reply += part
with open(out + ".tmp", "wb") as f:
    f.write(reply)
os.rename(out + ".tmp", out)
"""


def staged_copy(s):
    """The program laid out in a folder of the session's own, beside the
    stand-in assistant, so nothing is added to the build's stage."""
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
    return app, own_program


def run(s):
    app, program = staged_copy(s)
    reply_path = os.path.join(s.files, "parlune-reply.txt")
    fake_dir = os.path.join(app, "Parlune.app", "Contents", "MacOS")
    os.makedirs(fake_dir)
    fake = os.path.join(fake_dir, "parlune")
    with open(fake, "w") as f:
        f.write(FAKE % reply_path)
    os.chmod(fake, 0o755)
    s.program = program
    steps.first_start(s)
    # The support bar's "Parlune" button (it sends Window > Parlune's
    # command); the bar's controls carry no accessible names, and the
    # maximised main window puts the button here on the session's screen.
    s.click(1322, 54)
    s.settle(1.0)
    try:
        steps.wait_until(s, lambda: os.path.exists(reply_path), 30, "the assistant's reply")
    except Failure:
        found = [n for n in os.listdir(s.files) if n.startswith("parlune-reply")]
        err = ""
        if os.path.exists(reply_path + ".err"):
            with open(reply_path + ".err") as f:
                err = f.read()
        raise Failure("no reply from the listener; the stand-in left %s %s" % (found, err))
    with open(reply_path, "rb") as f:
        reply = f.read()
    with open(reply_path + ".args") as f:
        args = f.read().split("\n")
    if reply != b"3 \r\n":
        raise Failure("the listener answered %r" % reply)
    if args[0] != "-port" or not args[1].isdigit() or args[2] != "-pin" or len(args[3]) != 12:
        raise Failure("the assistant's command line is %r" % args)
    if "-min" in args or "-at" not in args:
        raise Failure("the assistant's command line is %r" % args)
    s.screenshot("assistant-started")
    steps.quit_program(s)
