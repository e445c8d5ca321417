"""A tip over an automatic tracker before any solve: after automatic
tracking from the Feature panel, the pointer resting on the tracker in the
camera view shows the tracker's information text, its name and its 2-D
place ("2D: x, y"), though it has no 3-D position yet."""

import math
import os
import re
import time

from qmacc import Failure
import shots
import steps


def shown_tip(s):
    """The text and window of a tip naming a tracker, or None when none
    shows."""
    found = s.run_xdotool("search", "--onlyvisible", "--name", "^Tracker[0-9]+").stdout.split()
    for window in found:
        name = s.run_xdotool("getwindowname", window).stdout.strip()
        if name:
            return name, int(window)
    return None


def painted(s, window):
    """The tip's window shows its pale fill and dark text, not a blank."""
    x, y, w, h = s.client_geometry(window)
    screen = s.grab()
    pixels = [screen.pixel(px, py) for py in range(y + 2, y + h - 2) for px in range(x + 2, x + w - 2)]
    pale = sum(1 for p in pixels if min(p) > 200)
    dark = sum(1 for p in pixels if max(p) < 90)
    return pale > len(pixels) // 2 and dark > 10


def spots_on_screen(box):
    """Where frame 0's spots show on the screen, the image shown in box."""
    bx, by, bw, bh = box
    (cx, cy, cz), pan = shots.field_camera(0)
    c, sn = math.cos(pan), math.sin(pan)
    out = []
    for (x, y, z) in shots.field_points():
        dx, dy, dz = x - cx, y - cy, z - cz
        xc, zc = c * dx - sn * dz, sn * dx + c * dz
        u = shots.FIELD_W / 2 + shots.FIELD_FOCAL_PX * xc / zc
        v = shots.FIELD_H / 2 + shots.FIELD_FOCAL_PX * dy / zc
        if 20 < u < shots.FIELD_W - 20 and 20 < v < shots.FIELD_H - 20:
            out.append((bx + (u + 0.5) * bw / shots.FIELD_W, by + (v + 0.5) * bh / shots.FIELD_H))
    return out


def run(s):
    first = shots.make_field_sequence(os.path.join(s.files, "field"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    steps.track_automatically(s)
    s.settle(1)
    screen = s.grab()
    box = steps.find_image(screen, first, steps.view_area(s), tolerance=40)
    if box is None:
        raise Failure("the camera pane does not show the shot (see %s)" % s.screenshot("camera-pane"))
    tip = None
    # The pointer comes to rest on one spot after another from a few pixels
    # off, as a hand would; each rest waits past the tip's delay, long enough
    # for a program slowed by a loaded machine to show it.
    for x, y in spots_on_screen(box)[:8]:
        s.move(int(x) + 8, int(y) + 8)
        s.settle(0.2)
        s.move(int(x), int(y))
        end = time.monotonic() + 8
        while tip is None and time.monotonic() < end:
            s.check_alive()
            time.sleep(0.2)
            tip = shown_tip(s)
        if tip is not None:
            break
    shot = s.screenshot("tip-over-tracker")
    if tip is None:
        raise Failure("no tip over an unsolved tracker (see %s)" % shot)
    tip, window = tip
    if not painted(s, window):
        raise Failure("the tip %r over an unsolved tracker shows no text on its pale fill (see %s)" % (tip, shot))
    if not re.search(r"2D: [0-9.]+, [0-9.]+", tip):
        raise Failure("the tip over an unsolved tracker reads %r, without its 2-D place (see %s)" % (tip, shot))
    if "3D:" in tip or "Error:" in tip:
        raise Failure("the tip over an unsolved tracker reads %r, as if it were solved (see %s)" % (tip, shot))
    steps.quit_program(s, save="No")
