"""The Solver room's Go! solves in the Solver room and leaves the user there:
the room bar's current tab is the Solver tab before the solve and after the
solver dialog closed, and the Solver panel's Go! still shows (the shot has no trackers, so the
solve fails at once and is cancelled)."""

import os

from qmacc import Failure, showing
import shots
import steps

SOLVER_TAB = 8  # the factory rooms' ninth tab


def check_room(s, when):
    current = steps.room_bar(s)[2]
    if current != SOLVER_TAB:
        raise Failure("%s the current room is tab %d, not the Solver room's %d (see %s)"
                      % (when, current, SOLVER_TAB, s.screenshot("room-" + when.replace(" ", "-"))))


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    # Window > Solver enters the room that shows the Solver panel (its tab
    # may be cut by the bar's width).
    s.menu("Window", "Solver")
    s.settle(2)
    check_room(s, "in the Solver room")
    go = s.find_named("push button", "Go!", seconds=20)
    s.screenshot("solver-room")
    s.click_element(go)
    steps.cancel_failed_solve(s, "solve-failed")
    s.settle(1.0)
    check_room(s, "after the solve")
    s.find(lambda a: a.getRoleName() == "push button" and a.name == "Go!" and showing(a), seconds=10,
           what="the Solver panel's Go! after the solve")
    s.screenshot("after-solve")
    steps.quit_program(s, save="No")
