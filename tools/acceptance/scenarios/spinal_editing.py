"""Window > Spinal Editing opens the Spinal Editing Controls; "Restore Defaults" is
one undo step named "Set spinal to system defaults". With Edit > Spinal
solving on, a drag of the weight spinner over a camera that is not in a
Refine mode is refused with its reason written into the panel's status line
(drawn text appears where it was blank), and the weight
change is one undo step "Spinal editing weight". The same menu item closes
the panel, which turns spinal editing off."""

import os

from qmacc import Failure, deadline_loop, extents
import shots
import steps

TITLE = "Spinal Editing Controls"
CONTROLS = 17     # the controls of the panel's template
WEIGHT = 5        # the weight spinner's place among them
STATUS = 15       # the first status line's
TEXT = 0xB0       # a channel above this is the light grey of drawn text


def text_pixels(s, box):
    x, y, w, h = box
    shot = s.grab()
    return sum(1 for i in range(x, x + w) for j in range(y, y + h) if max(shot.pixel(i, j)) > TEXT)


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Spinal Editing")
    s.wait_window(TITLE, seconds=30)
    s.click_element(s.find_named("push button", "Restore Defaults", seconds=30))
    steps.wait_undo_step(s, "Set spinal to system defaults")

    s.menu("Edit", "Spinal solving")
    s.settle(0.5)
    panel = s.find(lambda a: a.getRoleName() in ("panel", "filler") and a.childCount == CONTROLS,
                   None, 20, "the spinal panel's controls")
    status = extents(panel.getChildAtIndex(STATUS))
    if text_pixels(s, status) != 0:
        raise Failure("the status line is not blank before the drag")
    x, y, w, h = extents(panel.getChildAtIndex(WEIGHT))
    s.screenshot("spinal-panel")
    s.drag(x + w // 2, y + h // 2, x + w // 2, y + h // 2 - 60)
    for _ in deadline_loop(20, "the refusal in the status line"):
        s.check_alive()
        if text_pixels(s, status) > 20:
            break
    steps.wait_undo_step(s, "Spinal editing weight")
    s.screenshot("spinal-refused")

    s.menu("Window", "Spinal Editing")
    s.wait_no_window(TITLE)
    steps.quit_program(s, save="No")
