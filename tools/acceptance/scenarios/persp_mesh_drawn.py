"""A box made in the floating perspective view of a new scene is drawn
there: Window > Floating Perspective, Creation Object > Box from the view's
context menu, a drag on the ground grid, a move up and a click; the view's
picture around the box then differs from the picture before it (the box's
outline in the wireframe display)."""

import os

from qmacc import Failure
import shots
import steps

PERSPECTIVE = "Perspective Window"


def changed(before, after, x0, y0, x1, y1):
    count = 0
    for y in range(y0, y1, 2):
        for x in range(x0, x1, 2):
            a, b = before.pixel(x, y), after.pixel(x, y)
            if max(abs(p - q) for p, q in zip(a, b)) > 40:
                count += 1
    return count


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Floating Perspective")
    view = s.wait_window(PERSPECTIVE)
    s.settle(1.0)
    x, y, w, h = s.geometry(view)

    def at(fx, fy):
        return x + int(w * fx), y + int(h * fy)

    s.click(*at(0.5, 0.8))
    steps.answer_alert(s, "Quillmere Perspective View", "No")
    s.settle(0.5)
    before = s.grab()
    s.click(*at(0.5, 0.8), button=3)
    steps.choose_from_popup(s, "Creation Object", "Box")
    s.settle(0.5)
    x0, y0 = at(0.40, 0.70)
    x1, y1 = at(0.60, 0.85)
    s.drag(x0, y0, x1, y1)
    s.settle(0.3)
    s.move(x1, y1 - 30)
    s.settle(0.3)
    s.move(x1, y1 - 60)
    s.settle(0.3)
    s.click(x1, y1 - 60)
    s.settle(1.0)
    s.move(x + 5, y + h - 5)  # the pointer out of the way
    s.settle(0.5)
    after = s.grab()
    shot = s.screenshot("box-drawn")
    left, top = at(0.30, 0.40)
    right, bottom = at(0.70, 0.95)
    n = changed(before, after, left, top, right, bottom)
    if n < 20:
        raise Failure("the box is not drawn in the perspective view: %d pixels changed (see %s)" % (n, shot))
    steps.quit_program(s, save="No")
