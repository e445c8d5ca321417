"""Window > Path Filtering opens the Path Filtering Control window for the
shot's camera; ticking "FOV" is one undo step named "Change filter enable",
"Reset Filter" another named "Reset filtering"; Escape on the window, FOV
ticked again, closes it as its close box does, leaving "Change filter
enable" the last step (no "Reset Filter" pressed); the menu item opens it
again and closes it."""

import os

import shots
import steps
from qmacc import Failure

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
    s.click_element(s.find_named("check box", "FOV", seconds=10))
    steps.wait_undo_step(s, "Change filter enable")
    # Reading Edit > Undo took the keyboard to the main window: back to the
    # Path Filtering window, by the window manager, before its Escape.
    for window in s.windows(TITLE)[:1]:
        s.activate(window)
    s.sync()
    s.key("Escape")
    s.wait_no_window(TITLE)
    last = steps.undo_item_naming(s, "Change filter enable")
    if "Change filter enable" not in last or "Reset" in last:
        raise Failure("after Escape on Path Filtering, Edit > Undo reads %r" % last)
    s.menu("Window", "Path Filtering")
    s.wait_window(TITLE, seconds=30)
    s.menu("Window", "Path Filtering")
    s.wait_no_window(TITLE)
    steps.quit_program(s, save="No")
