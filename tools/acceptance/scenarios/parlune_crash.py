"""Window > Parlune with an empty user folder, the assistant linked (its chat
window's placement reached the main program), then the main program killed
with SIGKILL: it says nothing, but its closed connections are its end. The
assistant it started saves its rule world and ends, as after Quit, within
seconds of the kill."""

import os
import signal
import time

import listenerclient as observer
import steps
from qmacc import Failure
from scenarios.parlune_launch import placement, staged_copy
from scenarios.parlune_together import process_alive, start_assistant

# How long the assistant may outlive the main program it was started by. It
# first handles the events queued before the kill and writes its rule world
# through to the disk, either of which a loaded machine may hold up; unloaded
# it ends within a tenth of a second.
END_SECONDS = 15.0


def saved_at(path):
    """The file's modification time, None when it is not there."""
    try:
        return os.stat(path).st_mtime_ns
    except OSError:
        return None


def run(s):
    app, program = staged_copy(s)
    s.program = program
    steps.first_start(s)
    chat, pid, args = start_assistant(s, app)
    try:
        port, pin = observer.port_and_pin(args)
        # Linked: the chat window's placement came over the link.
        seen = []

        def placed():
            seen.append(placement(port, pin))
            r = seen[-1]
            return len(r) == 5 and r[2] > r[0] and r[3] > r[1]

        steps.wait_until(s, placed, 30, "the chat window's placement over the link")
        world = os.path.join(s.user, "parlune.xml")
        s.settle(1.0)
        before = saved_at(world)
        s.screenshot("linked")
        s.proc.send_signal(signal.SIGKILL)
        s.proc.wait(timeout=10)
        killed = time.monotonic()
        # Killed on purpose: its end by a signal is no failure of the run.
        s.proc = None
        while process_alive(pid) and time.monotonic() - killed < END_SECONDS:
            time.sleep(0.02)
        took = time.monotonic() - killed
        if process_alive(pid):
            s.screenshot("assistant-stays")
            raise Failure("the assistant still runs %.1fs after its main program was killed" % took)
        if saved_at(world) == before:
            raise Failure("the assistant ended without saving its rule world")
    finally:
        observer.end(pid)
