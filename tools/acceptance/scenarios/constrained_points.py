"""Window > Floating Constrained Points opens the Constrained Points View;
a click on its Error heading sorts by error, which moves the highlighted
(sort) heading from "Tracker" to "Error", and the same menu item closes
the window."""

import os

from qmacc import Failure, deadline_loop
import shots
import steps

TITLE = "Constrained Points View"
DEFAULT_BOUNDARIES = [2, 42, 102, 282, 352, 532, 602]
HEADER = 20


def boundaries(width):
    """The columns as the view first lays them out for a client width."""
    f = min((width - 14) / DEFAULT_BOUNDARIES[6], 2)
    widths = [b - a for a, b in zip(DEFAULT_BOUNDARIES, DEFAULT_BOUNDARIES[1:])]
    out = [2] + [round(f * b) for b in DEFAULT_BOUNDARIES[1:]]
    for k in range(1, 7):
        out[k] = max(out[k], out[k - 1] + widths[k - 1])
    return out


def red(rgb):
    r, g, b = rgb
    return r > 180 and g < 140 and b < 140


def highlighted(image, x, y, x0, x1):
    """Pixels of the sort heading's colour (default red) in a heading; the
    band reaches 30 pixels either way, as the origin the window manager
    reports for the window is off by its frame."""
    count = 0
    for px in range(x + x0, x + x1):
        for py in range(max(0, y - 30), y + HEADER + 20):
            if red(image.pixel(px, py)):
                count += 1
    return count


def heading_y(image, x, y, x0, x1):
    """The screen row of the highlighted heading's middle."""
    rows = [py for py in range(max(0, y - 30), y + HEADER + 20)
            if any(red(image.pixel(px, py)) for px in range(x + x0, x + x1))]
    return (rows[0] + rows[-1]) // 2


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Floating Constrained Points")
    window = s.wait_window(TITLE, seconds=30)
    s.settle(1.0)
    x, y, w, h = s.geometry(window)
    b = boundaries(w)
    shot = s.grab()
    s.screenshot("constrained-points")
    if highlighted(shot, x, y, b[1], b[2]) < 5 or highlighted(shot, x, y, b[5], b[6]) > 0:
        raise Failure("the view should open sorted by name (window %r, columns %r, red %d and %d)" % (
            (x, y, w, h), b, highlighted(shot, x, y, b[1], b[2]), highlighted(shot, x, y, b[5], b[6])))
    s.click(x + (b[5] + b[6]) // 2, heading_y(shot, x, y, b[1], b[2]))
    for _ in deadline_loop(20, "the Error heading highlighted"):
        s.check_alive()
        shot = s.grab()
        if highlighted(shot, x, y, b[5], b[6]) >= 5 and highlighted(shot, x, y, b[1], b[2]) == 0:
            break
        s.settle(0.3)
    s.screenshot("constrained-points-by-error")
    s.menu("Window", "Floating Constrained Points")
    s.wait_no_window(TITLE)
    steps.quit_program(s, save="No")
