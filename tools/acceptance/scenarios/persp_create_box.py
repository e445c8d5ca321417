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
    x, y, w, h = s.geometry(view)

    def at(fx, fy):
        return x + int(w * fx), y + int(h * fy)

    s.click(*at(0.5, 0.8))
    steps.answer_alert(s, "Quillmere Perspective View", "No")
    s.settle(0.5)
    s.click(*at(0.5, 0.8), button=3)
    steps.choose_from_popup(s, "Creation Object", "Box")
    s.settle(0.5)
    x0, y0 = at(0.40, 0.70)
    x1, y1 = at(0.60, 0.85)
    s.drag(x0, y0, x1, y1)
    s.settle(0.3)
    s.move(x1, y1 - 30)
    s.settle(0.3)
    s.move(x1, y1 - 60)
    s.settle(0.3)
    s.click(x1, y1 - 60)
    s.settle(1.0)
    shot = s.screenshot("after-box")
    undo = steps.undo_item(s)
    if "Created mesh object" not in undo:
        raise Failure("Edit > Undo reads %r after the box (see %s)" % (undo, shot))
    steps.quit_program(s, save="No")
