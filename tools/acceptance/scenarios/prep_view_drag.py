"""Shot > Image Preprocessor on a new scene, then one drag in its image view:
the region of interest's outline (the image's border until it is moved),
taken at the middle of its top edge and dragged down, is drawn lower, so the
view's pixels change; OK then keeps the window's work as the one step Edit >
Undo offers, "Image Preprocessor"."""

import os

import shots
import steps
from qmacc import Failure, extents

# The image view is the controls pane's fifth control.
VIEW = 4
DRAG = 40  # pixels down


def view_pixels(s, view):
    x, y, w, h = extents(view)
    screen = s.grab()
    return [screen.pixel(x + i, y + j) for j in range(0, h, 2) for i in range(0, w, 2)]


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    holder, controls = steps.open_preprocessor(s)
    if len(controls) <= VIEW:
        raise Failure("the controls pane shows %d controls (see %s)" % (len(controls), s.screenshot("controls")))
    view = controls[VIEW]
    x, y, w, h = extents(view)
    if w < 100 or h < 100:
        raise Failure("the image view is %d x %d (see %s)" % (w, h, s.screenshot("view")))
    hx, hy, hw, hh = extents(holder)
    s.move(hx + hw - 10, hy + hh - 10)
    s.settle(0.5)
    before = view_pixels(s, view)
    s.screenshot("before-drag")
    # The image box sits at the view's top-left corner: its top edge is the
    # view's first row. A quarter across keeps clear of the centre mark.
    s.drag(x + w // 4, y + 1, x + w // 4, y + 1 + DRAG)
    s.move(hx + hw - 10, hy + hh - 10)
    s.settle(1.0)
    after = view_pixels(s, view)
    s.screenshot("after-drag")
    if after == before:
        raise Failure("the image view looks the same after the drag (see %s)" % s.screenshot("same"))
    steps.accept_preprocessor(s, controls)
    steps.quit_program(s, save="No")
