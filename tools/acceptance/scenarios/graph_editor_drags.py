"""Window > Floating Graph Editor, then a left drag on the divider at the
canvas's left edge (a new window shows the number zone, so the zone widens
and the canvas moves right by the drag, 80 pixels); a right click in the
canvas without movement opens the canvas menu and leaves the pointer where
it was; its "Reset time axis" is chosen."""

from qmacc import Failure
import steps

GRAPH_EDITOR = "Graph Editor"
GUTTER_X = 303  # the 6-pixel divider ends at the canvas's left edge, 306
DRAG = 80


def best_shift(before, after, span, limit):
    """The shift s (0 to limit) for which after[s + k] best matches
    before[k] over k < span."""
    def cost(s):
        return sum(sum(abs(a - b) for a, b in zip(before[k], after[k + s])) for k in range(span))
    return min(range(limit + 1), key=cost)


def run(s):
    steps.first_start(s)
    s.menu("Window", "Floating Graph Editor")
    editor = s.wait_window(GRAPH_EDITOR)
    s.settle(1.0)
    x, y, w, h = s.geometry(editor)
    row = y + h * 2 // 5
    left, span = x + GUTTER_X - 3, 200
    if left + span + 2 * DRAG >= x + w:
        raise Failure("the graph editor is too narrow for the drag: %d pixels" % w)

    def strip():
        shot = s.grab()
        return [shot.pixel(px, row) for px in range(left, left + span + 2 * DRAG)]

    before = strip()
    s.drag(x + GUTTER_X, row, x + GUTTER_X + DRAG, row, steps=10)
    s.settle(1.0)
    after = strip()
    moved = best_shift(before, after, span, 2 * DRAG - 1)
    if abs(moved - DRAG) > 2:
        raise Failure("dragging the canvas's left divider by %d pixels moved the canvas by %d (see %s)"
                      % (DRAG, moved, s.screenshot("gutter-drag")))
    s.screenshot("gutter-drag")

    # A right click without movement: the canvas menu, the pointer left alone.
    cx, cy = x + w * 3 // 4, y + h // 2
    s.click(cx, cy, button=3)
    s.settle(1.0)
    out = s.run_xdotool("getmouselocation", "--shell").stdout
    where = dict(line.split("=", 1) for line in out.split() if "=" in line)
    if abs(int(where["X"]) - cx) > 1 or abs(int(where["Y"]) - cy) > 1:
        raise Failure("a right click moved the pointer to %s, %s" % (where["X"], where["Y"]))
    item = s.find_named("menu item", "Reset time axis")
    s.screenshot("canvas-menu")
    s.click_element(item)
    s.settle(0.5)
    s.menu("Window", "Floating Graph Editor")
    s.wait_no_window(GRAPH_EDITOR)
    steps.quit_program(s)
