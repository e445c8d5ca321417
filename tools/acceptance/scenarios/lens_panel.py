"""Window > Lens shows the Lens panel for the shot's camera; choosing its
"Fixed, Unknown" lens mode is one undo step named "Lens Mode"; its "Lens
Workflow" button, with no tool script of that name installed, says so."""

import os

from qmacc import Failure, deadline_loop
import shots
import steps


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Lens")
    fixed = s.find_named("radio button", "Fixed, Unknown", seconds=30)
    workflow = s.find_named("push button", "Lens Workflow", seconds=10)
    s.screenshot("lens-panel")
    s.click_element(workflow)
    steps.dismiss_alert(s, 'No tool script named "Lens Workflow" is installed', "the Lens Workflow message")
    s.click_element(fixed)
    for _ in deadline_loop(20, "the lens mode's undo step"):
        s.check_alive()
        if "Lens Mode" in steps.undo_item(s):
            break
    s.screenshot("lens-mode-fixed")
    steps.quit_program(s, save="No")
