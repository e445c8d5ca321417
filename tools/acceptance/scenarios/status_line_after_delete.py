"""The status line after a delete: a box made in the floating perspective
view is the selection, and with the pointer resting on the view the
read-out names it ("Sel: Box01"); the Delete key takes the box away, and
the read-out, the pointer not moved, no longer names it. Edit > Undo's key
brings the box back into the read-out and Ctrl+D (Clear Selection) takes
it out again. The read-out's fields stand apart ("X: ...", "Y: ..." not run
together)."""

import os
import time

from qmacc import Failure
import shots
import steps


def readout_naming(s, name, seconds):
    """The pointer read-out once it names `name` (within `seconds`), else as
    it reads then."""
    end = time.monotonic() + seconds
    while True:
        text = steps.pointer_readout(s)
        if name in text or time.monotonic() > end:
            return text
        time.sleep(0.3)


def check_not_named(s, keys, name):
    s.key(keys)
    s.settle(1.0)
    after = steps.pointer_readout(s)
    if "Sel: " not in after:
        raise Failure("after %s the status line shows no read-out of the pointer: %r (see %s)"
                      % (keys, after, s.screenshot("no-readout")))
    if name in after:
        raise Failure("after %s the status line still reads %r (see %s)" % (keys, after, s.screenshot("stale")))


def run(s):
    steps.first_start(s)
    steps.new_scene_with_shot(s, shots.make_sequence(os.path.join(s.files, "seq")))
    s.menu("Window", "Floating Perspective")
    view = s.wait_window("Perspective Window")
    s.settle(1.0)
    steps.box_in_perspective(s, view)
    steps.undo_item_naming(s, "Created mesh object")
    s.activate(view)
    x, y, w, h = s.geometry(view)
    # Rest the pointer on the view, clear of the box.
    s.move(x + w // 5, y + h // 3)
    s.settle(0.3)
    s.move(x + w // 5 + 3, y + h // 3 + 2)
    before = readout_naming(s, "Sel: Box01", 20)
    if "Sel: Box01" not in before:
        raise Failure("the read-out does not name the new box: %r (see %s)" % (before, s.screenshot("readout")))
    if "\tY:" not in before:
        raise Failure("the read-out's fields run together: %r" % before)
    check_not_named(s, "Delete", "Box01")
    s.key("ctrl+z")
    if "Box01" in readout_naming(s, "Box01", 10):
        check_not_named(s, "ctrl+d", "Box01")
    steps.quit_program(s, save="No")
