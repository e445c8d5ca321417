"""Window > Parlune, a taught procedure that asks the main program for its
trackers again and again without end, and, while it runs, the main
program's accessibility tree read as a screen reader reads it and
Quillmere > Quit found over the bus and chosen from the menu, then (at a
second start) SIGTERM: the tree is read and the menu opens at once, and
either way the main program ends within two seconds whatever the assistant
asks, and the assistant, told, stops and ends with it."""

import signal
import time

import listenerclient as observer
import steps
from qmacc import Failure, texts_in
from scenarios.parlune_quit_after_halt import first_start_spinning, start_spinning
from scenarios.parlune_together import process_alive

# The end of both programs.
END_SECONDS = 2.0
# A screen reader's walk of the main window's tree, and the menu found and
# opened over the bus (a lock held through the loop took 97 s for the walk).
READ_SECONDS = 10.0


def ends(s, pid, how, started):
    try:
        s.proc.wait(timeout=max(0.1, started + END_SECONDS - time.monotonic()))
    except Exception:
        s.screenshot("program-stays-" + how)
        raise Failure("the program still runs %.1fs after %s with a taught loop running"
                      % (time.monotonic() - started, how))
    while process_alive(pid) and time.monotonic() - started < END_SECONDS:
        time.sleep(0.02)
    if process_alive(pid):
        raise Failure("the assistant still runs %.1fs after its main program ended by %s"
                      % (time.monotonic() - started, how))


def within(what, seconds, call):
    started = time.monotonic()
    value = call()
    took = time.monotonic() - started
    if took > seconds:
        raise Failure("%s took %.1fs with a taught loop running" % (what, took))
    return value


def run(s):
    app, _, pid = first_start_spinning(s)
    try:
        steps.answer_autosave(s, seconds=0.5)
        within("reading the accessibility tree", READ_SECONDS, lambda: texts_in(s.application()))
        item = within("opening Quillmere > Quit Quillmere", READ_SECONDS,
                      lambda: s.menu("Quillmere", "Quit Quillmere", seconds=READ_SECONDS, click=False))
        x, y, w, h = s.settled_extents(item)
        s.move(x + w // 2, y + h // 2)
        time.sleep(0.25)
        clicked = time.monotonic()
        s.click(x + w // 2, y + h // 2)
        ends(s, pid, "Quit", clicked)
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
