"""Shot > Image Preprocessor on a new scene: the window opens over the shot
with its controls pane; the tab strip's first tab shows the Rez tab, whose
"Invert" box is ticked, and the Rez tab made again after a visit to the
Filtering tab shows it ticked from the scene; its OK button closes the window,
and Edit > Undo then offers the one step the window made, "Image
Preprocessor"."""

import os

import shots
import steps
from qmacc import Failure, extents, find_in

# The tab strip is the controls pane's seventeenth control.
TAB_STRIP = 16
# The strip's tabs are as wide as their labels plus 20 pixels: "Rez" first,
# "Filtering" right after it.
REZ_X, FILTERING_X = 6, 60


def box_pixels(s, element):
    x, y, w, h = extents(element)
    screen = s.grab()
    return [screen.pixel(x + i, y + j) for j in range(h) for i in range(min(w, h))]


def click_tab(s, strip, dx):
    x, y, w, h = extents(strip)
    s.click(x + dx, y + h // 2)
    s.settle(0.5)


def invert_box(s, holder):
    return s.find_named("check box", "Invert", holder)


def toggle_invert(s, holder, strip):
    """Rez's "Invert" ticked, then shown ticked again by a Rez tab made anew
    from the scene after the Filtering tab."""
    click_tab(s, strip, REZ_X)
    box = invert_box(s, holder)
    hx, hy, hw, hh = extents(holder)
    s.move(hx + hw - 10, hy + hh - 10)
    s.settle(0.3)
    before = box_pixels(s, box)
    s.click_element(box)
    s.move(hx + hw - 10, hy + hh - 10)
    s.settle(0.5)
    after = box_pixels(s, box)
    if after == before:
        raise Failure("the Invert box looks the same after its click (see %s)" % s.screenshot("invert"))
    click_tab(s, strip, FILTERING_X)
    if find_in(holder, lambda a: a.getRoleName() == "check box" and a.name == "Invert") is not None:
        raise Failure("the Filtering tab did not replace the Rez tab (see %s)" % s.screenshot("filtering"))
    click_tab(s, strip, REZ_X)
    box = invert_box(s, holder)
    s.move(hx + hw - 10, hy + hh - 10)
    s.settle(0.5)
    if box_pixels(s, box) != after:
        raise Failure("the Rez tab made again does not show Invert ticked (see %s)" % s.screenshot("rez-again"))


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    holder, controls = steps.open_preprocessor(s)
    s.screenshot("preprocessor")
    if len(controls) < 25:
        raise Failure("the controls pane shows %d controls, not 25 (see %s)"
                      % (len(controls), s.screenshot("controls")))
    toggle_invert(s, holder, controls[TAB_STRIP])
    s.screenshot("rez-tab")
    steps.accept_preprocessor(s, controls)
    steps.quit_program(s, save="No")
