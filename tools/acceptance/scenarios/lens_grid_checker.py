"""Shot > Create Lens Grid Trackers on a shot of a checkerboard, answered "a
checkerboard", is one undo step named "Create lens grid trackers"; Shot >
Process Lens Grid on its trackers then reports its remaining error and is
one undo step named "Process Lens Grid"."""

import math
import os

from qmacc import write_png
from scenarios.lens_grid import answer, process_lens_grid, wait_undo
import steps

WIDTH, HEIGHT, FRAMES = 480, 270, 3
SIDE = 30.0


def checker_pixel(x, y):
    # Squares of 30 pixels about the centre, a slight barrel bend, edges
    # blurred over about a pixel; a light margin round the board.
    cx, cy = WIDTH / 2, HEIGHT / 2
    px, py = x + 0.5 - cx, y + 0.5 - cy
    r2 = (px * px + py * py) / (cy * cy)
    ux, uy = px / (1 - 0.03 * r2), py / (1 - 0.03 * r2)
    gx, gy = ux / SIDE, uy / SIDE
    if abs(gx) > 6.0 or abs(gy) > 3.5:
        return (210, 210, 210)
    s = math.tanh(math.sin(math.pi * gx) * SIDE / 3.0) * math.tanh(math.sin(math.pi * gy) * SIDE / 3.0)
    v = int(130 + 80 * s)
    return (v, v, v)


def run(s):
    folder = os.path.join(s.files, "checker")
    os.makedirs(folder, exist_ok=True)
    for f in range(FRAMES):
        write_png(os.path.join(folder, "checker_%04d.png" % (f + 1)), WIDTH, HEIGHT, checker_pixel)
    steps.first_start(s)
    steps.new_scene_with_shot(s, os.path.join(folder, "checker_0001.png"))

    s.menu("Shot", "Create Lens Grid Trackers")
    answer(s, "Yes")  # a checkerboard
    wait_undo(s, "Create lens grid trackers")
    s.screenshot("checker-trackers")

    process_lens_grid(s, "checker-report")
    steps.quit_program(s, save="No")
