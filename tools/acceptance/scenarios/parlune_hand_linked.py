"""The assistant linked by hand to a running program (`sh -c 'parlune
-port P -pin pw & sleep 2'`, as a user's script starts it) watches the
program it is linked to, not the shell that started it: it runs on after
the shell has ended, and ends once the program has ended."""

import os
import subprocess
import time

import listenerclient
import steps
from qmacc import Failure, deadline_loop
from scenarios.no_then_escape import held_port
from scenarios.parlune_launch import staged_copy

PIN = "HandLinked"


def running(pid):
    """Whether `pid` runs (a zombie waiting for its reaper has ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def run(s):
    held = held_port()
    port = held.getsockname()[1]
    app, s.program = staged_copy(s)
    steps.first_start(s, "-port", str(port), "-pin", PIN)
    parlune = os.path.join(app, "Parlune.app", "Contents", "MacOS", "parlune")
    pid_file = os.path.join(s.work, "parlune.pid")
    starter = subprocess.Popen(["sh", "-c", '"$0" -port %d -pin %s & echo $! > "$1"; sleep 2' % (port, PIN),
                                parlune, pid_file], env=s.env, cwd=s.work,
                               stdout=open(os.path.join(s.outdir, "parlune.out"), "w"), stderr=subprocess.STDOUT)
    try:
        starter.wait(timeout=30)
    except subprocess.TimeoutExpired:
        starter.kill()
        raise Failure("the shell that started the assistant did not end")
    with open(pid_file) as f:
        pid = int(f.read())
    try:
        # It ended within 5 s of its starter's end when it watched the
        # starter: 8 s gives it the time to show that.
        end_at = time.monotonic() + 8
        while time.monotonic() < end_at:
            s.check_alive()
            if not running(pid):
                raise Failure("the hand-linked assistant ended once its starter had, the program still running")
            time.sleep(0.2)
        steps.quit_program(s)
        for _ in deadline_loop(30, "the assistant to end after the program it was linked to"):
            if not running(pid):
                break
    finally:
        listenerclient.end(pid)
