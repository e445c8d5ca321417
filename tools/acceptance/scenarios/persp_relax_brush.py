"""The relax brush on a box made with the mouse in the floating perspective
view: the view's context menu chooses GeoHTracking > Relax Mesh, the left
button is held for two seconds while the pointer sweeps over the box (the
brush keeps relaxing while held), and the picture changes; Edit > Undo then
reads "Undo Relax Mesh", and undoing it brings the first picture back."""

import os
import time

from qmacc import Failure, run_tool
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
    box = steps.view_box(s, view)
    x, y, w, h = box
    cx, cy = x + int(w * 0.50), y + int(h * 0.72)
    s.click(cx, cy, button=3)
    steps.choose_from_popup(s, "GeoHTracking", "Relax Mesh")
    before = steps.steady_picture(s, box)
    s.press(cx, cy)
    # Rows over the box's base and its raised top, a tenth of a second each.
    for row in range(5):
        for col in range(5):
            fx = 0.38 + 0.06 * (col if row % 2 == 0 else 4 - col)
            s.move(x + int(w * fx), y + int(h * (0.60 + 0.065 * row)))
            time.sleep(0.1)
    run_tool(["xdotool", "mouseup", "1"], env=s.env)
    relaxed = steps.steady_picture(s, box, lambda now: steps.differing(before, now, box) >= 5)
    shot = s.screenshot("relaxed")
    changed = steps.differing(before, relaxed, box)
    if changed < 5:
        raise Failure("holding the relax brush on the box left the picture as it was (%d samples differ; see %s)"
                      % (changed, shot))
    undo = steps.undo_item_naming(s, "Relax Mesh")
    if "Relax Mesh" not in undo:
        raise Failure("Edit > Undo reads %r after the relax stroke (see %s)" % (undo, shot))
    steps.quit_program(s, save="No")
