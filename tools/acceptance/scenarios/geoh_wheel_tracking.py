"""GeoH tracking by the perspective view's wheel: with the GeoHTrack panel
open, a GeoH object created by a Shift-click in the floating perspective
view and the view locked to the camera, one notch of the wheel forward
tracks the GeoH objects one frame on, which Edit > Undo names "GeoH scroll
tracking"."""

import os

from qmacc import Failure, run_tool
import shots
import steps

PERSPECTIVE = "Perspective Window"
PANEL_CONTROLS = 20  # the GeoHTrack panel's, with the Hierarchy View's two


def view_menu(s, view, *path):
    x, y, w, h = s.geometry(view)
    s.click(x + w // 2, y + int(h * 0.8), button=3)
    steps.choose_from_popup(s, *path)
    s.settle(0.5)


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "GeoHTrack")
    s.settle(1.0)
    steps.docked_panel_controls(s, PANEL_CONTROLS, "the GeoHTrack panel")
    s.menu("Window", "Floating Perspective")
    view = s.wait_window(PERSPECTIVE)
    s.settle(1.0)
    x, y, w, h = s.geometry(view)
    # The first left click asks once about Maya-style navigation.
    s.click(x + w // 2, y + int(h * 0.8))
    steps.answer_alert(s, "Quillmere Perspective View", "No")
    s.settle(0.5)
    view_menu(s, view, "GeoHTracking", "GeoH Create")
    cx, cy = x + w // 2, y + h // 2
    run_tool(["xdotool", "mousemove", str(cx), str(cy), "keydown", "shift", "click", "1", "keyup", "shift"],
             env=s.env)
    steps.wait_undo_step(s, "Create GeoHTrack object")
    view_menu(s, view, "Lock to Current Cam.")
    s.screenshot("locked")
    run_tool(["xdotool", "mousemove", str(cx), str(cy), "click", "4"], env=s.env)
    s.sync()
    undo = steps.undo_item_naming(s, "GeoH scroll tracking")
    if "GeoH scroll tracking" not in undo:
        raise Failure("Edit > Undo reads %r after a notch of the wheel (see %s)" % (undo, s.screenshot("after-wheel")))
    s.screenshot("tracked")
    steps.quit_program(s, save="No")
