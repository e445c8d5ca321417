"""The floating perspective view's right-click menu chooses GeoHTracking >
GeoH Create; a Shift-click without motion in the view creates a GeoH object
there, which Edit > Undo names "Create GeoHTrack object"."""

from qmacc import Failure, run_tool
import os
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
    # The first left click asks once about Maya-style navigation.
    s.click(x + w // 2, y + int(h * 0.8))
    steps.answer_alert(s, "Quillmere Perspective View", "No")
    s.settle(0.5)
    s.click(x + w // 2, y + int(h * 0.8), button=3)
    steps.choose_from_popup(s, "GeoHTracking", "GeoH Create")
    s.settle(0.5)
    cx, cy = x + w // 2, y + h // 2
    run_tool(["xdotool", "mousemove", str(cx), str(cy), "keydown", "shift", "click", "1", "keyup", "shift"],
             env=s.env)
    s.settle(1.0)
    undo = steps.undo_item_naming(s, "Create GeoHTrack object")
    if "Create GeoHTrack object" not in undo:
        raise Failure("Edit > Undo reads %r after the Shift-click (see %s)" % (undo, s.screenshot("after-create")))
    s.screenshot("geoh-created")
    steps.quit_program(s, save="No")
