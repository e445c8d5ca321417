"""Window > Path Filtering opens the Path Filtering Control window for the
shot's camera; ticking "FOV" is one undo step named "Change filter enable",
"Reset Filter" another named "Reset filtering", and the same menu item
closes the window."""

import os

from qmacc import deadline_loop
import shots
import steps

TITLE = "Path Filtering Control"


def wait_undo(s, label):
    for _ in deadline_loop(20, label):
        s.check_alive()
        if label in steps.undo_item(s):
            return


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Path Filtering")
    s.wait_window(TITLE, seconds=30)
    fov = s.find_named("check box", "FOV", seconds=30)
    s.screenshot("path-filtering")
    s.click_element(fov)
    wait_undo(s, "Change filter enable")
    s.click_element(s.find_named("push button", "Reset Filter", seconds=10))
    wait_undo(s, "Reset filtering")
    s.screenshot("path-filtering-reset")
    s.menu("Window", "Path Filtering")
    s.wait_no_window(TITLE)
    steps.quit_program(s, save="No")
