"""The wheel over a 3-D viewport of the quad layout (F4): a notch up zooms in
about the pointer, as the status line's "Display: W x H" shows with a smaller
width, and a notch down zooms out again."""

import os
import re

from qmacc import Failure, deadline_loop, extents, find_all, run_tool
import shots
import steps

DISPLAY = re.compile(r"^Display: ([0-9.e+-]+)W x ([0-9.e+-]+)H$")


def main_frame(s):
    return steps.main_element(s)


def shown_width(s):
    """The visible width the status line names, or None."""
    for label in find_all(main_frame(s), lambda a: a.getRoleName() == "label" and a.name.startswith("Display:")):
        m = DISPLAY.match(label.name)
        if m:
            return float(m.group(1))
    return None


def notch(s, x, y, button):
    run_tool(["xdotool", "mousemove", str(int(x)), str(int(y)), "sleep", "0.05", "click", str(button)], env=s.env)
    s.sync(seconds=30, must=False)


def width_after(s, x, y, button, before, what):
    """One notch at (x, y); the width the status line then shows, once it
    differs from `before`."""
    notch(s, x, y, button)
    for _ in deadline_loop(10, what):
        w = shown_width(s)
        if w is not None and w != before:
            return w
        s.settle(0.2)


def panes(s):
    """The drawing areas of the view area, largest first."""
    frame = main_frame(s)
    fx, fy, fw, fh = extents(frame)
    areas = find_all(frame, lambda a: a.getRoleName() == "unknown")
    boxes = [extents(a) for a in areas]
    boxes = [b for b in boxes if b[2] > fw // 6 and b[3] > fh // 6]
    return sorted(boxes, key=lambda b: -b[2] * b[3])


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.settle(1)
    s.key("F4")
    for _ in deadline_loop(20, "the quad layout's four panes"):
        boxes = panes(s)
        if len(boxes) >= 4:
            break
        s.settle(0.5)
    s.settle(1)
    zoomed = 0
    for x, y, w, h in boxes[:4]:
        cx, cy = x + w // 2, y + h // 2
        # The status line keeps a message shown in the last 3 s (the
        # pointer's coordinates are one) before it names the extent.
        s.move(cx, cy)
        s.settle(3.5)
        notch(s, cx, cy, 4)
        start = None
        for _ in range(10):
            s.settle(0.3)
            start = shown_width(s)
            if start is not None:
                break
        if start is None:
            continue  # the camera pane: it names no world extent
        inside = width_after(s, cx, cy, 4, start, "a second notch up to change the shown width")
        if not inside < start:
            raise Failure("a notch up over the viewport at %r widened the view from %g to %g (see %s)"
                          % ((x, y, w, h), start, inside, s.screenshot("wheel-up")))
        if abs(start / inside - 2 ** 0.5) > 0.01:
            raise Failure("a notch up zoomed by %g, not the square root of 2" % (start / inside))
        back = width_after(s, cx, cy, 5, inside, "a notch down to change the shown width")
        if abs(back - start) > 1e-6 * start:
            raise Failure("a notch down after a notch up shows %g wide, not %g again" % (back, start))
        zoomed += 1
    if zoomed < 2:
        raise Failure("only %d of the quad layout's panes answered the wheel with the visible extent (see %s)"
                      % (zoomed, s.screenshot("quad")))
    steps.quit_program(s, save="No")
