"""Shot > PrepSet Manager on a new scene: the floating manager opens; its
"New PrepSet" button asks for a name in the configuration dialog, and OK
makes the new set in one step that Edit > Undo then offers, "New image
preprocessor preset"."""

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
    steps.quit_program(s, save="No")
