"""Window > Floating Perspective opens a floating perspective view, which
paints itself in the "Persp Background" colour; the same command closes it
again ("Only one floating camera, perspect. view" is on in a new user
folder)."""

from qmacc import Failure
import steps

PERSPECTIVE = "Perspective Window"
BACKGROUND = (0x40, 0x40, 0x40)  # "Persp Background"


def run(s):
    steps.first_start(s)
    s.menu("Window", "Floating Perspective")
    view = s.wait_window(PERSPECTIVE)
    s.settle(1.0)
    x, y, w, h = s.geometry(view)
    shot = s.grab()
    samples = [shot.pixel(x + w * i // 4, y + h * j // 4) for i in (1, 2, 3) for j in (1, 2, 3)]
    if not all(all(abs(c - b) <= 8 for c, b in zip(rgb, BACKGROUND)) for rgb in samples):
        raise Failure("the perspective view does not paint its background: %s (see %s)"
                      % (samples, s.screenshot("perspective-view")))
    s.screenshot("perspective-view")
    s.menu("Window", "Floating Perspective")
    s.wait_no_window(PERSPECTIVE)
    steps.quit_program(s)
