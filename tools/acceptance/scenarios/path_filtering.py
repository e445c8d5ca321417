"""Window > Path Filtering opens the Path Filtering Control window for the
shot's camera; ticking "FOV" is one undo step named "Change filter enable",
"Reset Filter" another named "Reset filtering", and the same menu item
closes the window."""

import os

import shots
import steps

TITLE = "Path Filtering Control"


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Path Filtering")
    s.wait_window(TITLE, seconds=30)
    fov = s.find_named("check box", "FOV", seconds=30)
    s.screenshot("path-filtering")
    s.click_element(fov)
    steps.wait_undo_step(s, "Change filter enable")
    s.click_element(s.find_named("push button", "Reset Filter", seconds=10))
    steps.wait_undo_step(s, "Reset filtering")
    s.screenshot("path-filtering-reset")
    s.menu("Window", "Path Filtering")
    s.wait_no_window(TITLE)
    steps.quit_program(s, save="No")
