"""Window > Advanced Lens Controls opens the Classic lens model's panel for
the shot's camera; switching on "Rolling Shutter" there is one undo step
named "Change distortion settings", and the same menu item closes it."""

import os

from qmacc import deadline_loop
import shots
import steps

TITLE = "Advanced Lens Controls"


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", TITLE)
    s.wait_window(TITLE, seconds=30)
    rolling = s.find_named("check box", "Rolling Shutter", seconds=30)
    s.find_named("push button", "READ OR CRY", seconds=10)
    s.screenshot("advanced-lens")
    s.click_element(rolling)
    for _ in deadline_loop(20, "the calc bit's undo step"):
        s.check_alive()
        if "Change distortion settings" in steps.undo_item(s):
            break
    s.screenshot("advanced-lens-rolling")
    s.menu("Window", TITLE)
    s.wait_no_window(TITLE)
    steps.quit_program(s, save="No")
