"""Shot > PrepSet Manager on a new scene: the floating manager opens; its
"New PrepSet" button asks for a name in the configuration dialog, and OK
makes the new set in one step that Edit > Undo then offers, "New image
preprocessor preset"; undoing it from the main menu takes the set out of the
open manager's list, which follows the views' refresh."""

import os

import shots
import steps
from qmacc import Failure

TITLE = "Image Preprocessor - PrepSet Manager"
CONFIG = "PrepSet Configuration"


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Shot", "PrepSet Manager")
    s.wait_window(TITLE)
    s.settle(1.0)
    s.screenshot("manager")
    s.press_button("New PrepSet")
    s.wait_window(CONFIG)
    s.settle(0.5)
    s.type_text("Day")
    s.press_button("OK")
    s.wait_no_window(CONFIG)
    s.settle(0.5)
    s.screenshot("new-set")
    undo = steps.undo_item_naming(s, "New image preprocessor preset")
    if "New image preprocessor preset" not in undo:
        raise Failure("Edit > Undo reads %r after New PrepSet (see %s)" % (undo, s.screenshot("undo")))
    manager = s.wait_window(TITLE)
    before = manager_pixels(s, manager)
    s.menu("Edit", "Undo*")
    s.settle(1.0)
    if manager_pixels(s, manager) == before:
        raise Failure("the manager still lists the undone set (see %s)" % s.screenshot("after-undo"))
    steps.quit_program(s, save="No")


def manager_pixels(s, window):
    """The manager's client area, every other pixel."""
    x, y, w, h = s.client_geometry(window)
    screen = s.grab()
    return [screen.pixel(xx, yy) for yy in range(y, y + h, 2) for xx in range(x, x + w, 2)]
