"""Window > Screen Keying Control on a flat green shot: the command sets the
shot up for keying and opens the dialog, whose swatch shows the key colour
found from the frame; Reset to Defaults gives the default key's colour; the
command again closes the dialog."""

import os

from qmacc import Failure, extents, write_png
import steps

KEYING = "Screen Keying Control"
SCREEN = (40, 180, 60)
# Controls of template 161, in its order.
SWATCH, RESET = 2, 21
# The swatch of the key found on the flat screen (hue -144, luma 0.2255,
# chroma 0.2431), and of the default settings.
FOUND, DEFAULTS = (60, 239, 86), (91, 255, 91)


def make_screen(folder, frames=3):
    os.makedirs(folder, exist_ok=True)
    for f in range(frames):
        write_png(os.path.join(folder, "screen_%04d.png" % (f + 1)), 96, 64, lambda x, y: SCREEN)
    return os.path.join(folder, "screen_0001.png")


def check_swatch(s, swatch, wanted, name):
    x, y, w, h = extents(swatch)
    shot = s.grab()
    got = shot.pixel(x + w // 2, y + h // 2)
    if any(abs(a - b) > 2 for a, b in zip(got, wanted)):
        raise Failure("the key colour swatch shows %s, not %s (see %s)" % (got, wanted, s.screenshot(name)))
    s.screenshot(name)


def run(s):
    first = make_screen(os.path.join(s.files, "screen"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", KEYING)
    s.wait_window(KEYING)
    s.settle(1.0)
    frame = s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == KEYING, seconds=20,
                   what="the keying dialog")
    controls = steps.dialog_controls(frame)
    check_swatch(s, controls[SWATCH], FOUND, "found-key")
    s.click_element(controls[RESET])
    s.settle(0.5)
    check_swatch(s, controls[SWATCH], DEFAULTS, "default-key")
    s.menu("Window", KEYING)
    s.wait_no_window(KEYING)
    steps.quit_program(s, save="No")
