"""A box made in the floating perspective view shows its move handles once
the view is back in Navigate; dragging its red X arrow moves it, and Edit >
Undo then reads "Undo 3-D Move"."""

import os

from qmacc import Failure
import shots
import steps

PERSPECTIVE = "Perspective Window"


def red_pixels(image, box):
    x, y, w, h = box
    found = []
    for j in range(y + 4, y + h - 4, 2):
        for i in range(x + 4, x + w - 4, 2):
            r, g, b = image.pixel(i, j)
            if r > 200 and g < 70 and b < 70:
                found.append((i, j))
    return found


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Floating Perspective")
    view = s.wait_window(PERSPECTIVE)
    s.settle(1.0)
    box = steps.view_box(s, view)
    x, y, w, h = box
    steps.box_in_perspective(s, view)
    s.click(x + w // 2, y + int(h * 0.3), button=3)
    steps.choose_from_popup(s, "Navigate")
    red = red_pixels(steps.steady_picture(s, box, lambda now: len(red_pixels(now, box)) >= 10), box)
    if len(red) < 10:
        raise Failure("no X handle arrow is drawn for the new box (%d red samples; see %s)"
                      % (len(red), s.screenshot("no-handles")))
    # The selected box is drawn red too ("Selected Mesh"), inside the arrow's
    # span: the arrow's two heads are the red pixels farthest left and right.
    # The drag starts on the shaft between the box and the right head and
    # runs towards that head.
    red.sort()
    left, right = red[0], red[-1]
    dx, dy = right[0] - left[0], right[1] - left[1]
    mid = (left[0] + 0.9 * dx, left[1] + 0.9 * dy)
    length = max(1.0, (dx * dx + dy * dy) ** 0.5)
    s.drag(mid[0], mid[1], mid[0] + 40 * dx / length, mid[1] + 40 * dy / length)
    s.settle(1.0)
    shot = s.screenshot("after-drag")
    undo = steps.undo_item_naming(s, "3-D Move")
    if "3-D Move" not in undo:
        raise Failure("Edit > Undo reads %r after dragging the X arrow (see %s)" % (undo, shot))
    steps.quit_program(s, save="No")
