"""Shot > Image Preprocessor on a new scene: the window opens over the shot
with its controls pane; the tab strip's first tab shows the Rez tab, whose
"Invert" box is ticked, and the Rez tab made again after a visit to the
Filtering tab shows it ticked from the scene; its OK button closes the window,
and Edit > Undo then offers the one step the window made, "Image
Preprocessor"."""

import steps
from qmacc import Failure, extents, find_in

TITLE = "Image Preprocessor"
# The controls pane (template 155) is one of the holder's children; OK is its
# first control, the tab strip its seventeenth.
OK = 0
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
    holder = steps.open_image_preprocessor(s)
    s.screenshot("preprocessor")
    # The controls pane is a dialog inside the holder's own panel.
    pane = holder.getChildAtIndex(0)
    while pane is not None and pane.childCount == 1:
        pane = pane.getChildAtIndex(0)
    # With the curve pane open the holder holds the gutter and that pane too.
    if pane is not None and pane.childCount < 25:
        pane = next((c for c in (pane.getChildAtIndex(i) for i in range(pane.childCount))
                     if c is not None and c.childCount >= 25), pane)
    controls = [pane.getChildAtIndex(i) for i in range(pane.childCount)] if pane is not None else []
    if len(controls) < 25:
        raise Failure("the controls pane shows %d controls, not 25 (see %s)"
                      % (len(controls), s.screenshot("controls")))
    toggle_invert(s, holder, controls[TAB_STRIP])
    s.screenshot("rez-tab")
    s.click_element(controls[OK])
    s.wait_no_window(TITLE)
    undo = steps.undo_item_naming(s, TITLE)
    if TITLE not in undo:
        raise Failure("Edit > Undo reads %r, not the window's step %r" % (undo, TITLE))
    steps.quit_program(s, save="No")
