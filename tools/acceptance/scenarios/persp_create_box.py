"""A box made with the mouse in a floating perspective view of a new scene:
Window > Floating Perspective opens the view; a first left click there asks
once about Maya-style navigation (answered No); the view's context menu
chooses Creation Object > Box, which turns on the view's create mode; a drag
below the horizon draws the box's rectangle on the ground grid, the release
starts its height, a move up raises it and a click finishes it. Edit > Undo
then reads "Undo Created mesh object"."""

import os

from qmacc import Failure
import shots
import steps

PERSPECTIVE = "Perspective Window"


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Floating Perspective")
    view = s.wait_window(PERSPECTIVE)
    s.settle(1.0)
    steps.box_in_perspective(s, view)
    shot = s.screenshot("after-box")
    undo = steps.undo_item_naming(s, "Created mesh object")
    if "Created mesh object" not in undo:
        raise Failure("Edit > Undo reads %r after the box (see %s)" % (undo, shot))
    steps.quit_program(s, save="No")
