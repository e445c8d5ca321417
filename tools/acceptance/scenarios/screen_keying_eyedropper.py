"""Window > Screen Keying Control on a shot half green, half blue: with
"Eyedropper mode" pressed, a click on the blue half in the camera view sets
the key from that colour as one undo step "Set screen matte color", and the
swatch turns blue; Edit > Undo gives back the key found from the frame."""

import os

from qmacc import Failure, extents, write_png
import steps

KEYING = "Screen Keying Control"
WIDTH, HEIGHT = 96, 64
GREEN, BLUE = (40, 180, 60), (30, 60, 200)
# Controls of template 161, in its order.
SWATCH, EYEDROPPER = 2, 5
STEP = "Set screen matte color"


def make_shot(folder, frames=3):
    os.makedirs(folder, exist_ok=True)
    for f in range(frames):
        write_png(os.path.join(folder, "halves_%04d.png" % (f + 1)), WIDTH, HEIGHT,
                  lambda x, y: GREEN if x < WIDTH // 2 else BLUE)
    return os.path.join(folder, "halves_0001.png")


def swatch_colour(s, swatch):
    x, y, w, h = extents(swatch)
    return s.grab().pixel(x + w // 2, y + h // 2)


def blue_point(box, dialog):
    """A screen point on the blue half of the shown image clear of the
    dialog."""
    dx, dy, dw, dh = dialog
    for fy in (0.5, 0.25, 0.75, 0.1, 0.9):
        for fx in (0.75, 0.9, 0.6):
            x, y = steps.to_screen(box, fx * WIDTH, fy * HEIGHT, (WIDTH, HEIGHT))
            if not (dx - 10 <= x <= dx + dw + 10 and dy - 10 <= y <= dy + dh + 10):
                return int(x), int(y)
    raise Failure("the dialog covers the blue half of the image")


def run(s):
    first = make_shot(os.path.join(s.files, "halves"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    area = steps.view_area(s)
    box = None

    def shown():
        nonlocal box
        box = steps.find_image(s.grab(), first, area)
        return box is not None
    steps.wait_until(s, shown, 30, "the shot in the camera pane")
    s.menu("Window", KEYING)
    s.wait_window(KEYING)
    s.settle(1.0)
    frame = s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == KEYING, seconds=20,
                   what="the keying dialog")
    controls = steps.dialog_controls(frame)
    found = swatch_colour(s, controls[SWATCH])
    s.click_element(controls[EYEDROPPER])
    s.settle(0.5)
    x, y = blue_point(box, extents(frame))
    s.click(x, y)
    undo = steps.undo_item_naming(s, STEP)
    if STEP not in undo:
        raise Failure("Edit > Undo reads %r after the pick, not %r (see %s)" % (undo, STEP, s.screenshot("picked")))
    s.settle(0.5)
    picked = swatch_colour(s, controls[SWATCH])
    if not (picked[2] > picked[1] + 40 and picked[2] > picked[0] + 40):
        raise Failure("the swatch shows %s after the pick on blue, found %s (see %s)"
                      % (picked, found, s.screenshot("picked")))
    s.screenshot("picked")
    s.menu("Edit", undo)
    s.settle(0.5)
    for _ in range(20):
        back = swatch_colour(s, controls[SWATCH])
        if all(abs(a - b) <= 2 for a, b in zip(back, found)):
            break
        s.settle(0.3)
    else:
        raise Failure("after Edit > Undo the swatch shows %s, not the found key's %s (see %s)"
                      % (back, found, s.screenshot("undone")))
    s.screenshot("undone")
    s.menu("Window", KEYING)
    s.wait_no_window(KEYING)
    steps.quit_program(s, save="No")
