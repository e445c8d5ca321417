"""The floating perspective view's GeoHTracking > Pin Mesh ("Create/edit
pins") on a box made there: while the view is free a click on the box says
that the view must be locked, in a message box titled "Pin Mesh"; locked to
the camera with "Lock to Current Cam.", a click on the box makes a pin and
Edit > Undo reads "Undo Pin Mesh"."""

import os

from qmacc import Failure, texts_in
import shots
import steps

PERSPECTIVE = "Perspective Window"
LOCK_TEXT = "Perspective window must be locked to a camera or object"


def menu_item(s, view, *path):
    x, y, w, h = s.geometry(view)
    s.click(x + w // 2, y + int(h * 0.3), button=3)
    steps.choose_from_popup(s, *path)
    s.settle(0.5)


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Floating Perspective")
    view = s.wait_window(PERSPECTIVE)
    s.settle(1.0)
    steps.box_in_perspective(s, view)
    x, y, w, h = s.geometry(view)
    # The box's front face, below its top edge.
    bx, by = x + int(w * 0.5), y + int(h * 0.8)
    menu_item(s, view, "GeoHTracking", "Pin Mesh")
    s.click(bx, by)
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=30, what="the lock message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    shot = s.screenshot("unlocked")
    if LOCK_TEXT not in shown or "Pin Mesh" not in shown:
        raise Failure("the unlocked press shows %r (see %s)" % (shown, shot))
    s.press_button("OK")
    s.settle(0.5)
    menu_item(s, view, "Lock to Current Cam.")
    s.screenshot("locked")
    s.click(bx, by)
    s.settle(1.0)
    shot = s.screenshot("pinned")
    undo = steps.undo_item_naming(s, "Pin Mesh")
    if "Pin Mesh" not in undo:
        raise Failure("Edit > Undo reads %r after the click on the box (see %s)" % (undo, shot))
    steps.quit_program(s, save="No")
