"""The floating perspective view's right-click menu: Grid > Show Grid hides
the reference grid (the picture changes) and shows it again (the first
picture comes back); Grid > Back Grid stands it up (the picture changes)
and Floor Grid lays it down again; "Set as Edit Mesh" with nothing selected leaves one
undo step, which Edit > Undo names."""

from qmacc import Failure
import steps

PERSPECTIVE = "Perspective Window"


def run(s):
    steps.first_start(s)
    s.menu("Window", "Floating Perspective")
    view = s.wait_window(PERSPECTIVE)
    s.settle(1.0)
    box = steps.view_box(s, view)
    x, y, w, h = box
    # The first left click asks once about Maya-style navigation.
    s.click(x + w // 2, y + int(h * 0.8))
    steps.answer_alert(s, "Quillmere Perspective View", "No")
    s.settle(0.5)
    before = steps.steady_picture(s, box)
    s.click(x + w // 2, y + int(h * 0.8), button=3)
    steps.choose_from_popup(s, "Grid", "Show Grid")
    hidden = steps.steady_picture(s, box, lambda now: steps.differing(before, now, box) >= 20)
    changed = steps.differing(before, hidden, box)
    if changed < 20:
        raise Failure("Grid > Show Grid left the picture as it was (%d samples differ; see %s)"
                      % (changed, s.screenshot("grid-hidden")))
    s.screenshot("grid-hidden")
    s.click(x + w // 2, y + int(h * 0.8), button=3)
    steps.choose_from_popup(s, "Grid", "Show Grid")
    shown = steps.steady_picture(s, box, lambda now: steps.differing(before, now, box) <= changed // 10)
    left = steps.differing(before, shown, box)
    if left > changed // 10:
        raise Failure("Show Grid again did not bring the grid back (%d of %d samples differ; see %s)"
                      % (left, changed, s.screenshot("grid-shown")))
    # Grid > Back Grid stands the grid up facing the view (the picture
    # changes); Floor Grid lays it down again (the first picture is back).
    s.click(x + w // 2, y + int(h * 0.8), button=3)
    steps.choose_from_popup(s, "Grid", "Back Grid")
    standing = steps.steady_picture(s, box, lambda now: steps.differing(before, now, box) >= 20)
    back = steps.differing(before, standing, box)
    if back < 20:
        raise Failure("Grid > Back Grid left the picture as it was (%d samples differ; see %s)"
                      % (back, s.screenshot("grid-back")))
    s.screenshot("grid-back")
    s.click(x + w // 2, y + int(h * 0.8), button=3)
    steps.choose_from_popup(s, "Grid", "Floor Grid")
    floor = steps.steady_picture(s, box, lambda now: steps.differing(before, now, box) <= back // 10)
    left = steps.differing(before, floor, box)
    if left > back // 10:
        raise Failure("Floor Grid did not bring the floor back (%d of %d samples differ; see %s)"
                      % (left, back, s.screenshot("grid-floor")))
    s.click(x + w // 2, y + int(h * 0.8), button=3)
    steps.choose_from_popup(s, "Set as Edit Mesh")
    s.settle(0.5)
    undo = steps.undo_item_naming(s, "Set Edit Mesh")
    if "Set Edit Mesh" not in undo:
        raise Failure("Edit > Undo reads %r after Set as Edit Mesh (see %s)" % (undo, s.screenshot("edit-mesh")))
    steps.quit_program(s, save="No")
