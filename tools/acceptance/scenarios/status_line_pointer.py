"""The pointer moved over the floating perspective view puts the grid point
under it, the selection and the mode into the main window's status line; a
move to another place there gives another point. File > New clears what
the status line said of the scene before."""

import os

from qmacc import Failure, deadline_loop
import shots
import steps

PERSPECTIVE = "Perspective Window"


def status_text(s, seconds):
    """The status line's text once it reports a grid point, else None."""
    try:
        label = s.find(lambda a: a.getRoleName() == "label" and a.name.startswith("X: "), seconds=seconds,
                       what="the status line's grid point")
    except Failure:
        return None
    return label.name


def point_at(s, x, y, seconds=20):
    """Moves the pointer to (x, y) and back and forth a pixel until the status
    line reports a point: a message of the error log keeps it for 3 s."""
    wiggle = 0
    for _ in deadline_loop(seconds, "the status line after the pointer moved to %d,%d" % (x, y)):
        s.move(x + wiggle, y)
        wiggle = 1 - wiggle
        text = status_text(s, 1)
        if text is not None and text != point_at.last:
            point_at.last = text
            return text


point_at.last = None


def run(s):
    steps.first_start(s)
    s.menu("Window", "Floating Perspective")
    view = s.wait_window(PERSPECTIVE)
    s.settle(1.0)
    x, y, w, h = s.geometry(view)
    first = point_at(s, x + w // 3, y + h // 2)
    for word in ("Y: ", "Z: ", "Sel: ", "Mode: "):
        if word not in first:
            raise Failure("the status line %r lacks %r" % (first, word))
    second = point_at(s, x + 2 * w // 3, y + h // 2)
    if second.split("\t")[:3] == first.split("\t")[:3]:
        raise Failure("two places in the view gave the same point: %r" % second)
    s.screenshot("status-line")
    s.menu("Window", "Floating Perspective")
    s.wait_no_window(PERSPECTIVE)
    steps.new_scene_with_shot(s, shots.make_sequence(os.path.join(s.files, "seq")))
    s.settle(1.0)
    left = status_text(s, 2)
    if left is not None:
        raise Failure("after File > New the status line still reads %r (see %s)"
                      % (left, s.screenshot("after-new")))
    steps.quit_program(s, save="No")
