"""Window > Parlune, a taught procedure that asks the main program for its
trackers again and again without end, and, while it runs, Quillmere > Quit
from the menu, then (at a second start) SIGTERM: either way the main
program ends within seconds whatever the assistant asks, and the assistant,
told, stops and ends with it."""

import signal
import time

import listenerclient as observer
import steps
from qmacc import Failure
from scenarios.parlune_quit_after_halt import first_start_spinning, start_spinning
from scenarios.parlune_together import process_alive

# The program's end, and then the assistant's.
END_SECONDS = 10.0


def ends(s, pid, how, started):
    try:
        s.proc.wait(timeout=max(0.1, started + END_SECONDS - time.monotonic()))
    except Exception:
        s.screenshot("program-stays-" + how)
        raise Failure("the program still runs %.1fs after %s with a taught loop running"
                      % (time.monotonic() - started, how))
    while process_alive(pid) and time.monotonic() - started < 2 * END_SECONDS:
        time.sleep(0.05)
    if process_alive(pid):
        raise Failure("the assistant still runs %.1fs after its main program ended by %s"
                      % (time.monotonic() - started, how))


def run(s):
    app, _, pid = first_start_spinning(s)
    try:
        steps.answer_autosave(s, seconds=0.5)
        s.menu("Quillmere", "Quit Quillmere")
        ends(s, pid, "Quit", time.monotonic())
        code = s.proc.returncode
        if code != 0:
            raise Failure("Quit ended the program with status %d" % code)
    finally:
        observer.end(pid)
    s.start()
    steps.main_window(s)
    _, pid = start_spinning(s, app)
    try:
        s.proc.send_signal(signal.SIGTERM)
        ends(s, pid, "SIGTERM", time.monotonic())
    finally:
        observer.end(pid)
