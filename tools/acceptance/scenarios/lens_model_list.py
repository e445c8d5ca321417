"""The Lens panel's lens-model list, opened with a click: the panel's column
fixes the closed box, and the open list reaches past the box's right edge
so that its longest model, "Std. Anamorphic, Merged 6th-order", reads
whole; Escape closes it."""

import os

from qmacc import Failure, extents, find_all
import shots
import steps


def model_box(s):
    """The lens-model drop-down, the one just below the sensor size's button
    (read as the size it shows, "24.892 x 18.669 mm")."""
    sensor = s.find(lambda a: a.getRoleName() == "push button" and a.name.endswith(" mm"), seconds=30,
                    what="the sensor size's button")
    sx, sy, sw, sh = extents(sensor)
    boxes = [b for b in find_all(s.application(), lambda a: a.getRoleName() == "combo box")
             if abs(extents(b)[0] - sx) < 8 and 0 < extents(b)[1] - (sy + sh) < 3 * sh]
    if not boxes:
        raise Failure("no drop-down list below the sensor size's button")
    return boxes[0]


def changed_columns(before, after, x0, x1, y0, y1):
    """The columns from x0 to x1 with a pixel between y0 and y1 that
    changed."""
    return [x for x in range(x0, x1) if any(
        sum(abs(a - b) for a, b in zip(before.pixel(x, y), after.pixel(x, y))) > 60 for y in range(y0, y1, 2))]


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Lens")
    s.settle(1)
    box = model_box(s)
    x, y, w, h = extents(box)
    before = s.grab()
    s.click(x + w // 2, y + h // 2)
    # The list opens over the rows below the box (or above it); the
    # columns beyond the box's right edge change where it reaches them.
    past = []
    for _ in range(20):
        s.settle(0.3)
        after = s.grab()
        past = changed_columns(before, after, x + w + 2, x + w + 120, max(0, y - 12 * h), y + 13 * h)
        if past:
            break
    path = s.screenshot("lens-model-list")
    if len(past) < 20:
        raise Failure("the open list does not reach past the closed box's right edge (see %s)" % path)
    s.key("Escape")
    steps.quit_program(s, save="No")
