"""Window > Solver shows the Solver panel for the shot's camera; its
"Slow but sure" check is one undo step of that name, and its "Pan" lock
button keys the pan lock as "Solver Pan-Axis Lock"."""

import os

from qmacc import deadline_loop
import shots
import steps

# Places in the panel's template (the controls carry no accessible names).
SLOW_BUT_SURE = 8
PAN_LOCK = 25


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Solver")
    s.settle(0.5)
    controls = steps.docked_panel_controls(s, 29, "the solver panel")
    s.find_named("push button", "Go!", seconds=10)
    s.screenshot("solver-panel")
    for place, label in ((SLOW_BUT_SURE, "Slow but sure"), (PAN_LOCK, "Solver Pan-Axis Lock")):
        s.click_element(controls[place])
        for _ in deadline_loop(20, "the undo step %r" % label):
            s.check_alive()
            if label in steps.undo_item(s):
                break
    s.screenshot("solver-panel-locked")
    steps.quit_program(s, save="No")
