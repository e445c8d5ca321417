"""Shot > Image Preprocessor on a new scene: the window opens with the
colour-curve pane below its controls (the "Open Zazide by default"
preference starts on); a click on the middle of the luma curve adds a
control point there, drawn as a dot where only the line was; OK closes the
window and Edit > Undo then offers its one step, "Image Preprocessor"."""

import steps
from qmacc import Failure, extents

TITLE = "Image Preprocessor"
# The curve pane (template 250) has 15 controls, the editor view first; the
# controls pane (template 155) has OK first.
CURVE_CONTROLS = 15


def panes(holder):
    """The holder's dialogs that are made from templates, by control count."""
    found = {}
    todo = [holder]
    while todo:
        a = todo.pop()
        if a is None:
            continue
        if a.childCount >= CURVE_CONTROLS:
            found.setdefault(a.childCount, a)
            continue
        todo.extend(a.getChildAtIndex(i) for i in range(a.childCount))
    return found


def marked(s, x, y, r=7):
    """Pixels around (x, y) that differ from the corner pixel of the box."""
    screen = s.grab()
    back = screen.pixel(x - r, y + r)
    return sum(1 for j in range(-r, r + 1) for i in range(-r, r + 1) if screen.pixel(x + i, y + j) != back)


def run(s):
    holder = steps.open_image_preprocessor(s)
    found = panes(holder)
    curves = found.get(CURVE_CONTROLS)
    controls = next((p for n, p in sorted(found.items()) if n >= 25), None)
    if curves is None or controls is None:
        raise Failure("the window shows panes of %s controls, not the curve pane and the controls (see %s)"
                      % (sorted(found), s.screenshot("panes")))
    view = curves.getChildAtIndex(0)
    x, y, w, h = extents(view)
    if w < 100 or h < 60:
        raise Failure("the curve editor is %dx%d (see %s)" % (w, h, s.screenshot("small")))
    # The plot spans 20 points in from the sides, 10 from the top and 20 from
    # the bottom; the luma curve runs corner to corner, so its middle is the
    # plot's centre.
    mx, my = x + w // 2, y + (10 + h - 20) // 2
    s.move(x + w - 5, y + 5)
    s.settle(0.5)
    before = marked(s, mx, my)
    s.screenshot("curves")
    s.click(mx, my)
    s.move(x + w - 5, y + 5)
    s.settle(1.0)
    after = marked(s, mx, my)
    s.screenshot("point-added")
    if after < before + 30:
        raise Failure("no control point drawn at the click: %d marked pixels before, %d after (see %s)"
                      % (before, after, s.screenshot("no-point")))
    s.click_element(controls.getChildAtIndex(0))
    s.wait_no_window(TITLE)
    undo = steps.undo_item_naming(s, TITLE)
    if TITLE not in undo:
        raise Failure("Edit > Undo reads %r, not the window's step %r" % (undo, TITLE))
    steps.quit_program(s, save="No")
