"""A tip over an automatic tracker before any solve: after automatic
tracking from the Feature panel, the pointer resting on the tracker's mark
in the camera view (on its diamond's edge, away from its centre and from
its pattern box's sides) shows the tracker's information text, its name
and its 2-D place ("2D: x, y"), though it has no 3-D position yet."""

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


def diamond_edges(screen, box):
    """For each automatic tracker's diamond drawn in the screen box (found
    by its green outline), the middle of its upper left edge: on the mark,
    as far from the diamond's centre as from its pattern box's sides."""
    bx, by, bw, bh = (int(v) for v in box)
    green = {(x, y) for y in range(by, by + bh) for x in range(bx, bx + bw)
             if screen.pixel(x, y)[1] > 150 and max(screen.pixel(x, y)[0::2]) < 90}
    found = []
    while green:
        todo, part = [green.pop()], []
        while todo:
            x, y = todo.pop()
            part.append((x, y))
            for n in ((x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                if n in green:
                    green.remove(n)
                    todo.append(n)
        left, right = min(p[0] for p in part), max(p[0] for p in part)
        top, bottom = min(p[1] for p in part), max(p[1] for p in part)
        # A whole diamond, not a stray pixel or two marks run together.
        if 16 <= right - left <= 80 and 16 <= bottom - top <= 80 and abs((right - left) - (bottom - top)) <= 4:
            cx, cy = (left + right) / 2.0, (top + bottom) / 2.0
            found.append((cx - (right - left) / 4.0, cy - (bottom - top) / 4.0))
    return found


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
    edges = diamond_edges(screen, box)
    if not edges:
        raise Failure("no automatic tracker's diamond shows (see %s)" % s.screenshot("no-diamond"))
    for x, y in edges[:8]:
        s.move(int(x) - 8, int(y) - 8)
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
