"""Quillmere > Quit Quillmere chosen while File > New's first question is
up ends the program: the question is dismissed and no window opens on the
way out (File > New's file chooser and next questions among them), however
briefly, as the accessibility bus tells a reader of each window shown."""

import time

import pyatspi
from gi.repository import GLib

import steps
from qmacc import Failure, deadline_loop

OPENED = []


def opened(event):
    try:
        role, name = event.source.getRoleName(), event.source.name
    except Exception:
        role = "invalid"
    # A window that went again before the reader asked reads as invalid.
    OPENED.append("a window gone before it was read" if role == "invalid" else "%s %r" % (role, name))


def hand_events():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def run(s):
    steps.first_start(s)
    s.menu("File", "New")
    question = s.find(lambda a: a.getRoleName() == "alert", seconds=30, what="File > New's first question")
    title = question.name
    s.settle(0.3)
    pyatspi.Registry.registerEventListener(opened, "window:create")
    try:
        s.menu("Quillmere", "Quit Quillmere")
        # The menu's own popup opened before the quit came.
        hand_events()
        del OPENED[:]
        for _ in deadline_loop(30, "the program to end after Quit over %r" % title):
            hand_events()
            if not s.running():
                break
        # What the bus still holds of the program's last moments.
        end = time.monotonic() + 1
        while time.monotonic() < end:
            hand_events()
            time.sleep(0.05)
    finally:
        pyatspi.Registry.deregisterEventListener(opened, "window:create")
    code = s.wait_exit(5)
    if code != 0:
        raise Failure("the program ended with status %d after Quit over %r" % (code, title))
    if OPENED:
        raise Failure("after Quit over %r the program opened %s" % (title, ", ".join(OPENED)))
