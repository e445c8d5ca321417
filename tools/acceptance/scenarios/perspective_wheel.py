"""Window > Floating Perspective opens a free perspective view; Shift and the
wheel over it dolly its camera: five notches forward change the picture, and
five back bring the same picture again (the dolly steps about a point a fixed
distance ahead, so the two motions cancel)."""

import time

from qmacc import Failure, run_tool
import steps

PERSPECTIVE = "Perspective Window"


def wheel(s, x, y, button, notches):
    run_tool(["xdotool", "mousemove", str(int(x)), str(int(y)), "keydown", "shift"], env=s.env)
    for _ in range(notches):
        run_tool(["xdotool", "click", str(button)], env=s.env)
        time.sleep(0.1)
    run_tool(["xdotool", "keyup", "shift"], env=s.env)


def run(s):
    steps.first_start(s)
    s.menu("Window", "Floating Perspective")
    view = s.wait_window(PERSPECTIVE)
    s.settle(1.0)
    box = steps.view_box(s, view)
    x, y, w, h = box
    before = s.grab()
    wheel(s, x + w // 2, y + h // 2, 4, 5)  # away from the user: forward
    s.settle(1.0)
    forward = s.grab()
    changed = steps.differing(before, forward, box)
    if changed < 20:
        raise Failure("five wheel notches left the perspective view as it was (%d samples differ; see %s)"
                      % (changed, s.screenshot("perspective-wheel-forward")))
    s.screenshot("perspective-wheel-forward")
    wheel(s, x + w // 2, y + h // 2, 5, 5)  # back again
    s.settle(1.0)
    back = s.grab()
    left = steps.differing(before, back, box)
    if left > changed // 10:
        raise Failure("five notches back did not bring the first picture again (%d of %d samples differ; see %s)"
                      % (left, changed, s.screenshot("perspective-wheel-back")))
    s.menu("Window", "Floating Perspective")
    s.wait_no_window(PERSPECTIVE)
    steps.quit_program(s)
