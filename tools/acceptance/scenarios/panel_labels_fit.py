"""The Solver, Lens, Planar and Trackers panels at their default width show
every control's text whole: on each panel's screenshot no text reaches both
outermost columns of its control (a button's just inside its frame), as a
text cut at the control's edges does."""

import os

from qmacc import Failure, extents, find_all, showing
import shots
import steps

PANELS = ["Solver", "Lens", "Planar", "Trackers"]
ROLES = ("push button", "toggle button", "check box", "radio button", "label")
# Icon buttons too small for any caption: they show their name until the
# panels' icon sheet draws their pictures.
ICON_BUTTONS = {"Move Up in ZOrder", "Move Down in ZOrder"}


def background(screen, x, y, w, h):
    """The commonest colour inside the box."""
    counts = {}
    for yy in range(y + 1, y + h - 1, 2):
        for xx in range(x + 1, x + w - 1, 2):
            p = screen.pixel(xx, yy)
            counts[p] = counts.get(p, 0) + 1
    return max(counts, key=counts.get)


def ink_rows(screen, x, y0, y1, back):
    """The rows of column x between y0 and y1 holding a pixel unlike the
    background."""
    return sum(1 for y in range(y0, y1) if sum(abs(a - b) for a, b in zip(screen.pixel(x, y), back)) > 90)


def clipped(screen, control):
    """A text cut by its control reaches both of its outermost columns (a
    button's just inside its frame); a frame line, inked from top to bottom,
    is no text."""
    x, y, w, h = extents(control)
    if w < 8 or h < 6:
        return False
    inset = 1 if control.getRoleName() in ("push button", "toggle button") else 0
    back = background(screen, x, y, w, h)
    y0, y1 = y + 2, y + h - 2
    sides = [ink_rows(screen, c, y0, y1, back) for c in (x + inset, x + w - 1 - inset)]
    return all(0 < n < 0.8 * (y1 - y0) for n in sides)


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    frame = steps.main_element(s)
    mx, my, mw, mh = extents(frame)
    cut = []
    for panel in PANELS:
        s.menu("Window", panel)
        s.settle(1.5)
        screen = s.grab()
        path = s.screenshot("panel-" + panel)
        # The docked panel stands at the main window's left, above the time
        # bar (which covers the panel's last rows); a group box's frame
        # runs down its sides, so only controls of a line or two count.
        def counted(c):
            x, y, w, h = extents(c)
            return mx <= x and x + w <= mx + 320 and y > my + 60 and y + h < my + mh - 100 and h <= 40
        controls = [c for c in find_all(s.application(), lambda a: a.getRoleName() in ROLES and showing(a)
                                        and (a.name or "").strip()) if counted(c)]
        if len(controls) < 5:
            raise Failure("the %s panel shows %d controls with text (see %s)" % (panel, len(controls), path))
        cut += ["%s: %r" % (panel, c.name) for c in controls if c.name not in ICON_BUTTONS and clipped(screen, c)]
    if cut:
        raise Failure("texts cut at their controls' edges: %s" % ", ".join(cut))
    steps.quit_program(s, save="No")
