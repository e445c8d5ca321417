"""The keyboard is where a screen reader says it is, as a keyboard user
meets it. F9 opens the Solver room with "Field of View" focused, and a 3
typed then goes into that spinner (its typing field opens under its name),
not to the 3-D room's shortcut. Two visits to the Phases room leave the
Solver room's Tab round as it was: no hidden selector or colour button of
the Phase panel in it. Go! (Shift+G) in the Summary room opens the Solver
room; once its solve (of a shot without trackers) is cancelled the reader
finds "Field of View" focused and the next Tab goes on from it, not from
the room bar. After Edit > Edit Preferences closed by Escape, and Window >
Path Filtering closed by Escape, the keyboard is back on the control it
was on, never on nothing or an unnamed panel. Window > Floating Solver
Output is read as a reader reads text: a text named "Solver Output" that
gives what the view shows, by lines (before a solve, its notice that the
scene is not solved yet)."""

import os
import time

import pyatspi

import shots
import steps
from scenarios.keyboard_match_move import focused_control
from qmacc import Failure

FOV = ("spin button", "Field of View")
MOST_TABS = 120


def described(a):
    return None if a is None else (a.getRoleName(), a.name)


def wait_focus(s, want, what, seconds=20):
    end = time.monotonic() + seconds
    while True:
        s.check_alive()
        now = described(focused_control(s))
        if now == want:
            return
        if time.monotonic() > end:
            break
        s.settle(0.2)
    raise Failure("%s: the reader finds the focus on %r, not %r (see %s)" % (what, now, want, s.screenshot("focus")))


def tab_round(s):
    """Every stop Tab reaches from here until it is back where it began."""
    start = described(focused_control(s))
    seen = []
    for _ in range(MOST_TABS):
        s.key("Tab")
        s.sync()
        now = described(focused_control(s))
        seen.append(now)
        if now == start:
            return seen
    raise Failure("Tab did not come back to %r within %d stops: %r" % (start, MOST_TABS, seen))


def room_tab(s, index):
    row, tabs, _ = steps.room_bar(s)
    s.click(tabs[index], row)
    s.settle(1.0)


def solver_room_by_key(s):
    s.key("F9")
    wait_focus(s, FOV, "after F9")


def closes_by_escape_and_gives_back(s, open_it, title, what):
    before = described(focused_control(s))
    if before is None:
        raise Failure("nothing had the keyboard before %s" % what)
    open_it()
    s.wait_window(title, seconds=30)
    s.settle(0.5)
    s.key("Escape")
    s.wait_no_window(title)
    wait_focus(s, before, "after %s closed by Escape" % what)


def solver_output_read_as_text(s):
    s.menu("Window", "Floating Solver Output")
    text = s.find(lambda a: a.getRoleName() == "text" and a.name == "Solver Output", seconds=30,
                  what="the Solver Output as text")
    read = text.queryText()
    whole = read.getText(0, -1)
    if read.characterCount != len(whole):
        raise Failure("the Solver Output reads %d characters but gives %d" % (read.characterCount, len(whole)))
    if not whole.strip():
        raise Failure("the Solver Output gives a reader no text (see %s)" % s.screenshot("solver-output"))
    first = read.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START)[0]
    if not whole.startswith(first) or not first:
        raise Failure("the Solver Output's first line reads %r of %r" % (first, whole[:80]))
    s.menu("Window", "Floating Solver Output")


def run(s):
    field = shots.make_field_sequence(os.path.join(s.files, "field"))
    s.start()
    steps.answer_terms(s, how="return")
    steps.answer_language(s, how="return")
    steps.main_window(s)
    steps.new_scene_with_shot(s, field)
    steps.main_window(s, contains=os.path.basename(field))
    s.settle(1)

    solver_room_by_key(s)
    s.type_text("3")
    wait_focus(s, ("text", "Field of View"), "after a 3 typed into Field of View")
    s.key("Escape")
    wait_focus(s, FOV, "after Escape in the typing field")

    first = tab_round(s)
    for _ in range(2):
        room_tab(s, 9)  # Phases
        solver_room_by_key(s)
    again = tab_round(s)
    if again != first:
        extra = [stop for stop in again if stop not in first]
        raise Failure("after two Phases visits the Solver room's Tab round has %d stops, not %d: %r"
                      % (len(again), len(first), extra))

    room_tab(s, 0)  # Summary
    s.key("shift+g")  # Go!
    steps.cancel_failed_solve(s, "failed-solve")
    wait_focus(s, FOV, "after Go! and its solve cancelled")
    s.key("Tab")
    s.sync()
    after = first[(first.index(FOV) + 1) % len(first)]
    wait_focus(s, after, "the Tab after Go!")

    closes_by_escape_and_gives_back(s, lambda: s.menu("Edit", "Edit Preferences"), "Preferences",
                                    "Edit > Edit Preferences")
    closes_by_escape_and_gives_back(s, lambda: s.menu("Window", "Path Filtering"), "Path Filtering Control",
                                    "Window > Path Filtering")
    solver_output_read_as_text(s)
    steps.quit_program(s, save="No")
