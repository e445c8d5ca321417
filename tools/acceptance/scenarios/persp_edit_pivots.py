"""Clicks on a mesh in the floating perspective view with and without the
view menu's GeoHTracking > Edit Pivots: a box made with the mouse and
deselected by a click beside it is selected again by a click on it (its
picture changes); with Edit Pivots on the same click goes through the
mesh's surface and leaves the box as it was."""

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
    box = steps.view_box(s, view)
    x, y, w, h = box
    beside = (x + int(w * 0.85), y + int(h * 0.3))
    on_box = (x + int(w * 0.5), y + int(h * 0.72))

    s.click(*beside)
    s.settle(1.0)
    deselected = steps.steady_picture(s, box)
    s.click(*on_box)
    selected = steps.steady_picture(s, box, lambda now: steps.differing(deselected, now, box) >= 20)
    changed = steps.differing(deselected, selected, box)
    if changed < 20:
        raise Failure("a click on the box did not select it (%d samples differ; see %s)"
                      % (changed, s.screenshot("box-clicked")))
    s.screenshot("box-selected")

    s.click(*beside)
    s.settle(0.5)
    s.click(*beside, button=3)
    steps.choose_from_popup(s, "GeoHTracking", "Edit Pivots")
    before = steps.steady_picture(s, box)
    s.click(*on_box)
    # Nothing is to change here, so there is no picture to wait for.
    s.settle(1.0)
    after = steps.steady_picture(s, box)
    left = steps.differing(before, after, box)
    if left > changed // 10:
        raise Failure("with Edit Pivots on a click on the box still selected it (%d of %d samples differ; see %s)"
                      % (left, changed, s.screenshot("edit-pivots-click")))
    s.screenshot("edit-pivots-click")
    steps.quit_program(s, save="No")
