"""Shot > Image Preprocessor on a new scene: the window opens over the shot
with its controls pane, its OK button closes it, and Edit > Undo then offers
the one step the window made, "Image Preprocessor"."""

import os

import shots
import steps
from qmacc import Failure

TITLE = "Image Preprocessor"
# The controls pane (template 155) is the holder's only child; OK is its
# first control.
OK = 0


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Shot", TITLE)
    s.wait_window(TITLE)
    s.settle(1.0)
    holder = s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == TITLE, seconds=20,
                    what="the image preprocessor window")
    s.screenshot("preprocessor")
    # The controls pane is a dialog inside the holder's own panel.
    pane = holder.getChildAtIndex(0)
    while pane is not None and pane.childCount == 1:
        pane = pane.getChildAtIndex(0)
    controls = [pane.getChildAtIndex(i) for i in range(pane.childCount)] if pane is not None else []
    if len(controls) < 25:
        raise Failure("the controls pane shows %d controls, not 25 (see %s)"
                      % (len(controls), s.screenshot("controls")))
    s.click_element(controls[OK])
    s.wait_no_window(TITLE)
    undo = steps.undo_item(s)
    if TITLE not in undo:
        raise Failure("Edit > Undo reads %r, not the window's step %r" % (undo, TITLE))
    steps.quit_program(s, save="No")
