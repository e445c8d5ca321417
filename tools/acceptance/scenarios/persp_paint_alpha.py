"""Alpha painting on a mesh in the floating perspective view: a box made
with the mouse (it stays the selected mesh), then the view's context menu
Other Modes > Paint alpha and a drag across the box paint one stroke; Edit >
Undo then reads "Undo Alpha paint stroke"."""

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
    x, y, w, h = s.geometry(view)
    cx, cy = x + int(w * 0.5), y + int(h * 0.72)
    s.click(cx, cy, button=3)
    steps.choose_from_popup(s, "Other Modes", "Paint alpha")
    s.settle(0.5)
    s.drag(x + int(w * 0.46), cy, x + int(w * 0.54), cy)
    s.settle(1.0)
    shot = s.screenshot("after-stroke")
    undo = steps.undo_item_naming(s, "Alpha paint stroke")
    if "Alpha paint stroke" not in undo:
        raise Failure("Edit > Undo reads %r after a paint stroke across the box (see %s)" % (undo, shot))
    steps.quit_program(s, save="No")
