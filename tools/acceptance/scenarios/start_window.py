"""The start window greets a first start: its picture fills the view area,
and its "New" button starts File > New (the questions, the shot's file
chooser and settings); the new scene's panes then take the view area."""

import os

from qmacc import Failure
import shots
import steps


def distinct_colours(img, box, step=37):
    x0, y0, w, h = box
    return len(set(img.pixel(x, y) for x in range(x0 + 4, x0 + w - 4, step) for y in range(y0 + 4, y0 + h - 4, step)))


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    box = steps.view_area(s)
    s.settle(1.0)
    shot = s.screenshot("start-window")
    if distinct_colours(s.grab(), box) < 40:
        raise Failure("the view area shows no start picture (see %s)" % shot)
    vx, vy, vw, vh = box
    # The New button: the first third of the strip right of the logo, 30 to 70 points down.
    d = min(vw - 560, 1020)
    g = (d - 20) // 3
    new_at = (vx + vw - d + g // 2, vy + 50)
    steps.new_scene_with_shot(s, first, start=lambda: s.click(*new_at))
    s.screenshot("after-new")
    steps.quit_program(s, save="No")
