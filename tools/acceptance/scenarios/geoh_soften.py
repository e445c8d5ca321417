"""GeoH Soften on a box made with the mouse in the floating perspective view:
a Shift-click on the box in GeoH Create makes a GeoH object for it, a
Shift-lasso in GeoH Surface Lasso round the box's left part gives those
vertices full weight on a new child, and
GeoHTracking > GeoH Soften spreads the painting over the brush range, one
step that Edit > Undo names "Soften weights"."""

import os

from qmacc import Failure, run_tool
import shots
import steps

PERSPECTIVE = "Perspective Window"


def box_with_weighted_child(s):
    """A new scene's box in the floating perspective view with a GeoH object
    for it and a child that the lasso gave the box's left part; returns
    where fractions of the view lie on the screen."""
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Floating Perspective")
    view = s.wait_window(PERSPECTIVE)
    s.settle(1.0)
    steps.box_in_perspective(s, view)
    x, y, w, h = s.geometry(view)

    def at(fx, fy):
        return x + int(w * fx), y + int(h * fy)

    s.click(*at(0.5, 0.95), button=3)
    steps.choose_from_popup(s, "GeoHTracking", "GeoH Create")
    s.settle(0.5)
    cx, cy = at(0.5, 0.78)
    run_tool(["xdotool", "mousemove", str(cx), str(cy), "keydown", "shift", "click", "1", "keyup", "shift"],
             env=s.env)
    s.settle(1.0)
    undo = steps.undo_item_naming(s, "GeoHTrack object")
    if "GeoHTrack object" not in undo:
        raise Failure("Edit > Undo reads %r after the Shift-click on the box (see %s)"
                      % (undo, s.screenshot("after-create")))

    s.click(*at(0.5, 0.95), button=3)
    steps.choose_from_popup(s, "GeoHTracking", "GeoH Surface Lasso")
    s.settle(0.5)
    corners = [at(0.25, 0.60), at(0.40, 0.60), at(0.40, 0.95), at(0.25, 0.95), at(0.25, 0.61)]
    # Held Shift: the lasso fills a new child of the box's root.
    s.press(corners[0][0], corners[0][1], "shift")
    for px, py in corners[1:]:
        s.move(px, py)
        s.settle(0.2)
    run_tool(["xdotool", "mouseup", "1", "keyup", "shift"], env=s.env)
    s.settle(1.0)
    undo = steps.undo_item_naming(s, "Lasso")
    if "Lasso" not in undo:
        raise Failure("Edit > Undo reads %r after the lasso round the box's left corners (see %s)"
                      % (undo, s.screenshot("after-lasso")))
    return at


def run(s):
    at = box_with_weighted_child(s)
    s.click(*at(0.5, 0.95), button=3)
    steps.choose_from_popup(s, "GeoHTracking", "GeoH Soften")
    s.settle(1.0)
    shot = s.screenshot("softened")
    undo = steps.undo_item_naming(s, "Soften weights")
    if "Soften weights" not in undo:
        raise Failure("Edit > Undo reads %r after GeoH Soften (see %s)" % (undo, shot))
    steps.quit_program(s, save="No")
