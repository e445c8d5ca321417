"""The floating perspective view's Linking > Align Via Links dialog on a box
made with the mouse and set as the edit mesh: "Allow Non-uniform scaling,
each axis separate" clicked alone stays unchecked, after "Allow Uniform
scaling, all axes the same" it checks; OK runs the alignment, which finds
no solved, linked trackers and says so in a message box titled "Align Via
Links dialog"; opened again the dialog shows both choices kept, and Cancel
closes it."""

import os

from qmacc import Failure, extents, texts_in
import shots
import steps

PERSPECTIVE = "Perspective Window"
DIALOG = "Align Mesh and Trackers Using Links"
UNIFORM = "Allow Uniform scaling, all axes the same"
AXES = "Allow Non-uniform scaling, each axis separate"


STORE = "Store resulting locations as tracker constraints"


def mark_pixels(s, name):
    """Light pixels inside the check box's square (its mark), the square at
    the control's left, centred on its height."""
    x, y, w, h = extents(s.find_named("check box", name, seconds=20))
    shot = s.grab()
    cy = y + h // 2
    return sum(1 for px in range(x + 3, x + 11) for py in range(cy - 3, cy + 4) if sum(shot.pixel(px, py)) > 300)


def checked(s, name):
    # Against the lock box, which this scenario never checks.
    return mark_pixels(s, name) > mark_pixels(s, STORE) + 3


def open_dialog(s, view):
    x, y, w, h = s.geometry(view)
    s.click(x + w // 2, y + int(h * 0.3), button=3)
    steps.choose_from_popup(s, "Linking", "Align Via Links dialog")
    s.wait_window(DIALOG, seconds=30)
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
    s.click(x + w // 2, y + int(h * 0.3), button=3)
    steps.choose_from_popup(s, "Set as Edit Mesh")
    s.settle(0.5)
    open_dialog(s, view)
    s.click_element(s.find_named("check box", AXES))
    s.settle(0.3)
    if checked(s, AXES):
        raise Failure("non-uniform scaling checked without uniform scaling (see %s)" % s.screenshot("axes-alone"))
    s.click_element(s.find_named("check box", UNIFORM))
    s.settle(0.3)
    s.click_element(s.find_named("check box", AXES))
    s.settle(0.3)
    if not (checked(s, UNIFORM) and checked(s, AXES)):
        raise Failure("uniform and non-uniform scaling not both checked (see %s)" % s.screenshot("both"))
    s.screenshot("dialog")
    s.press_button("OK")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=30, what="the alignment's message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    shot = s.screenshot("message")
    if "Need at least 3 solved and linked trackers for this operation" not in shown or "Align Via Links dialog" not in shown:
        raise Failure("the message box shows %r (see %s)" % (shown, shot))
    s.press_button("OK")
    s.settle(0.5)
    open_dialog(s, view)
    if not (checked(s, UNIFORM) and checked(s, AXES)):
        raise Failure("the dialog forgot its choices (see %s)" % s.screenshot("reopened"))
    s.press_button("Cancel")
    s.wait_no_window(DIALOG)
    steps.quit_program(s, save="No")
