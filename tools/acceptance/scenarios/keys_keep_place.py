"""The keyboard keeps its place, as a keyboard user with a screen reader
meets it. After AUTO (reached by Tab, pressed by Space) the Solver room's
Focal Length is reached by Tab, 30 typed (the typing field reads under
the spinner's name) and Tab pressed: Control+Z takes
the value back and the focus stays where Tab put it, the next Tab going on
from there and not from the room bar; Control+Shift+Z likewise. On "Fixed,
Unknown" Down asks a question (the camera has a solved field of view),
which Escape cancels: the choice and the focus are back on "Fixed,
Unknown", which the reader reads as checked and focused. The first save by
Control+S, a path typed over the chooser's selected "untitled" (it keeps
".qmf" after it), writes the file named, once with the extension, and the
title names it."""

import os
import time

import pyatspi

import shots
import steps
from scenarios.keyboard_match_move import auto_by_keys, focused_control, tab_to
from qmacc import Failure, deadline_loop

FOCAL = "Focal Length"


def described(a):
    return None if a is None else (a.getRoleName(), a.name)


def waited(s, read, good, seconds=20):
    """What read() gives once good(it) holds, or at the deadline."""
    end = time.monotonic() + seconds
    while True:
        got = read()
        if good(got) or time.monotonic() > end:
            return got
        s.settle(0.2)


def wait_focus(s, want, what):
    """Waits for the reader to find the focus on `want` (role, name)."""
    now = waited(s, lambda: described(focused_control(s)), lambda got: got == want)
    if now == want:
        return
    raise Failure("%s: the focus is on %r, not %r (see %s)" % (what, now, want, s.screenshot("focus")))


def focal_value(s):
    return s.find_named("spin button", FOCAL).queryValue().currentValue


def wait_value(s, want, what):
    got = waited(s, lambda: focal_value(s), lambda v: abs(v - want) < 1e-6)
    if abs(got - want) < 1e-6:
        return
    raise Failure("%s: Focal Length reads %r, not %r" % (what, got, want))


def undo_and_redo_keep_the_focus(s):
    tab_to(s, "spin button", FOCAL)
    before = focal_value(s)
    s.type_text("30")
    # The typing field a digit opens reads under the spinner's name.
    wait_focus(s, ("text", FOCAL), "30 typed into Focal Length")
    s.key("Tab")
    s.sync()
    wait_value(s, 30, "30 typed into Focal Length and Tab")
    there = described(focused_control(s))
    if there is None or there == ("spin button", FOCAL):
        raise Failure("Tab from the typed Focal Length left the focus on %r" % (there,))
    # Where the next Tab goes from there, and back.
    s.key("Tab")
    s.sync()
    onward = described(focused_control(s))
    s.key("shift+Tab")
    wait_focus(s, there, "Shift+Tab back")
    for keys, value, what in (("ctrl+z", before, "Control+Z"), ("ctrl+shift+z", 30, "Control+Shift+Z")):
        s.key(keys)
        s.sync()
        wait_value(s, value, what)
        wait_focus(s, there, "after %s" % what)
        s.key("Tab")
        wait_focus(s, onward, "the Tab after %s" % what)
        s.key("shift+Tab")
        wait_focus(s, there, "Shift+Tab after %s" % what)


def radio(s, name):
    return s.find_named("radio button", name)


def state(a, which):
    return a.getState().contains(which)


def cancelled_question_gives_the_focus_back(s):
    fixed = radio(s, "Fixed, Unknown")
    if not state(fixed, pyatspi.STATE_CHECKED):
        raise Failure("after AUTO the lens mode is not 'Fixed, Unknown'")
    tab_to(s, "radio button", "Fixed, Unknown")
    s.key("Down")
    question = s.find(lambda a: a.getRoleName() == "alert", seconds=20, what="the lens mode's question")
    s.screenshot("question")
    s.key("Escape")
    for _ in deadline_loop(20, "the question to close"):
        if not state(question, pyatspi.STATE_SHOWING):
            break
        s.settle(0.2)
    wait_focus(s, ("radio button", "Fixed, Unknown"), "the question cancelled by Escape")
    estimate = radio(s, "Fixed, with Estimate")
    fixed = radio(s, "Fixed, Unknown")
    if not state(fixed, pyatspi.STATE_CHECKED) or state(estimate, pyatspi.STATE_CHECKED):
        raise Failure("the cancelled choice left the check on the wrong radio")
    if state(estimate, pyatspi.STATE_FOCUSED) or not state(fixed, pyatspi.STATE_FOCUSED):
        raise Failure("a reader reads the unchecked radio as focused")


def first_save_by_typed_name(s, folder):
    s.key("ctrl+s")
    chooser = s.find(lambda a: a.getRoleName() == "file chooser", seconds=30, what="the save chooser")
    s.settle(0.5)
    typed = os.path.join(folder, "kb_saved.qmf")
    # Typed over what the chooser selected, as a person does: no Control+A.
    s.type_text(typed)
    s.settle(0.3)
    s.key("Return")
    steps.wait_until(s, lambda: os.path.exists(typed), 30, "the scene file %s" % typed)
    doubled = typed + ".qmf"
    if os.path.exists(doubled):
        raise Failure("the save wrote %s" % doubled)
    steps.main_window(s, contains="kb_saved")
    del chooser


def run(s):
    field = shots.make_field_sequence(os.path.join(s.files, "field"))
    s.start()
    steps.answer_terms(s, how="return")
    steps.answer_language(s, how="return")
    steps.main_window(s)
    steps.new_scene_with_shot(s, field)
    steps.main_window(s, contains=os.path.basename(field))
    s.settle(1)
    auto_by_keys(s)
    undo_and_redo_keep_the_focus(s)
    cancelled_question_gives_the_focus_back(s)
    first_save_by_typed_name(s, s.files)
    steps.quit_program(s)
