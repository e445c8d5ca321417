"""Window > Parlune with an empty user folder, a procedure that asks the
main program for its current frame again and again, "halt" typed while it
runs, then Quillmere > Quit. A halt that finds the assistant waiting on the
main program's reply cuts its link, and the main program then ends the
snooping link paired with it: neither link hears the quit. The assistant
the main program started ends with it all the same, its process gone
within seconds of the main program's."""

import time

import listenerclient as observer
import steps
from qmacc import Failure
from scenarios.parlune_crash import END_SECONDS
from scenarios.parlune_launch import staged_copy
from scenarios.parlune_together import process_alive, start_assistant, type_line

TEACHING = ["to spin a number", "say the number of all trackers in the scene", "go to step 1", "finish"]
# How long the procedure loops before the halt.
SPIN_SECONDS = 3


def start_spinning(s, app):
    """Window > Parlune, the procedure taught and running for a while: the
    chat window and the assistant's pid."""
    chat, pid, _ = start_assistant(s, app)
    s.settle(1.0)
    for line in TEACHING:
        type_line(s, chat, line)
        s.settle(0.5)
    type_line(s, chat, "spin 3")
    time.sleep(SPIN_SECONDS)
    s.check_alive()
    return chat, pid


def first_start_spinning(s):
    """A staged copy's first start, the procedure running in the assistant
    started from it: the copy's folder, the chat window and the assistant's
    pid."""
    app, program = staged_copy(s)
    s.program = program
    steps.first_start(s)
    chat, pid = start_spinning(s, app)
    return app, chat, pid


def run(s):
    _, chat, pid = first_start_spinning(s)
    try:
        type_line(s, chat, "halt")
        s.settle(1.0)
        s.screenshot("halted")
        steps.quit_program(s)
        quit = time.monotonic()
        while process_alive(pid) and time.monotonic() - quit < END_SECONDS:
            time.sleep(0.02)
        if process_alive(pid):
            s.screenshot("assistant-stays")
            raise Failure("the assistant still runs %.1fs after its main program quit" % (time.monotonic() - quit))
    finally:
        observer.end(pid)
