"""The perspective view's GeoHTrack toolbar: hidden at first, shown from the
floating view's right-click menu Toolbars > GeoHTrack (only the top of the
view changes); a drag to the right on its first label, the brush radius,
raises the radius, and that label is written anew while the other labels of
the bar stay as they were."""

from qmacc import Failure, run_tool
import steps

ROWS = 8  # the stacked bar's title row and its seven buttons


def changes(a, b, box, step=2, tolerance=24):
    """The samples inside box (x, y, w, h) that differ, without a margin."""
    x, y, w, h = box
    return [(i, j) for j in range(y, y + h, step) for i in range(x, x + w, step)
            if any(abs(p - q) > tolerance for p, q in zip(a.pixel(i, j), b.pixel(i, j)))]


def run(s):
    steps.first_start(s)
    _, box = steps.floating_perspective(s)
    x, y, w, h = box
    before = steps.steady_picture(s, box)
    s.click(x + w // 2, y + int(h * 0.6), button=3)
    steps.choose_from_popup(s, "Toolbars", "GeoHTrack")
    shown = steps.steady_picture(s, box, lambda now: len(changes(before, now, box)) >= 20)
    shot = s.screenshot("brush-bar-shown")
    bar = changes(before, shown, box)
    if len(bar) < 20:
        raise Failure("Toolbars > GeoHTrack changed %d samples of the view (see %s)" % (len(bar), shot))
    bx0, by0 = min(p[0] for p in bar), min(p[1] for p in bar)
    bx1, by1 = max(p[0] for p in bar) + 2, max(p[1] for p in bar) + 2
    if by1 > y + h * 0.8:
        raise Failure("showing the GeoHTrack bar changed the view down to %d of %d (see %s)"
                      % (by1 - y, h, shot))
    row = (by1 - by0) / ROWS
    cx, cy = (bx0 + bx1) // 2, int(by0 + 1.5 * row)
    # Right by 200 points: the radius grows by a quarter of half the drag.
    s.press(cx, cy)
    for k in range(1, 11):
        s.move(cx + 20 * k, cy)
    run_tool(["xdotool", "mouseup", "1"], env=s.env)
    s.move(x + w // 2, y + int(h * 0.9))  # the pointer off the bar
    first = (bx0, int(by0 + row), bx1 - bx0, int(row))
    rest = (bx0, int(by0 + 2 * row) + 1, bx1 - bx0, int(by1 - by0 - 2 * row) - 1)
    dragged = steps.steady_picture(s, box, lambda now: len(changes(shown, now, first, step=1)) >= 3 and
                                   len(changes(shown, now, rest)) <= 2)
    shot = s.screenshot("radius-dragged")
    label = len(changes(shown, dragged, first, step=1))
    others = len(changes(shown, dragged, rest))
    if label < 3 or others > 2:
        raise Failure("the radius drag changed %d samples of its label and %d of the other labels (see %s)"
                      % (label, others, shot))
    steps.quit_program(s)
