"""The Graph Editor's tip over a solved scene's curves: after automatic
tracking and a solve from the Solver room, Window > Floating Graph Editor
opens, Ctrl+A there selects every tracker, whose curves it then draws, and
the pointer resting on a curve of its canvas shows the tip of
the curves there ("NAME/CHANNEL[FRAME]: VALUE"), the program going on (the
tip read the curves' tree after it was freed, and every such rest ended the
program)."""

import os
import re
import time

from qmacc import Failure
import shots
import steps

GRAPH_EDITOR = "Graph Editor"
TIP = re.compile(r"/[^\r\n]+\[-?[0-9]+\]: ")


def shown_tip(s):
    """The text of a curve tip that shows, or None."""
    found = s.run_xdotool("search", "--onlyvisible", "--name", r"\[-?[0-9]+\]: ").stdout.split()
    for window in found:
        name = s.run_xdotool("getwindowname", window).stdout.strip()
        if TIP.search(name):
            return name
    return None


def curve_points(before, after, x, y, w, h):
    """Points of the canvas where curves came between two pictures (the
    trackers' curves are drawn once they are selected), one every few
    columns, from the canvas's middle outwards."""
    found = []
    for px in range(x + w // 3, x + w - 40, 7):
        for py in range(y + h // 8, y + h * 3 // 4):
            if before.pixel(px, py) != after.pixel(px, py) and after.pixel(px, py) == after.pixel(px, py + 1):
                found.append((px, py))
                break
    middle = x + w * 2 // 3
    return sorted(found, key=lambda p: abs(p[0] - middle))


def run(s):
    first = shots.make_field_sequence(os.path.join(s.files, "field"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    steps.track_automatically(s)
    steps.solve_from_solver_room(s)

    steps.answer_autosave(s)
    s.menu("Window", "Floating Graph Editor")
    editor = s.wait_window(GRAPH_EDITOR)
    s.settle(1.5)
    steps.answer_autosave(s, 2)
    x, y, w, h = s.client_geometry(editor)
    # The editor opens in graphs mode with no channel drawn; selecting every
    # tracker (Ctrl+A in the editor) draws their curves.
    before = s.grab()
    s.activate(editor)
    s.key("ctrl+a")
    s.sync()
    s.settle(1.5)
    steps.answer_autosave(s, 1)
    points = curve_points(before, s.grab(), x, y, w, h)
    if not points:
        raise Failure("the graph editor shows no curve of the solved scene (see %s)"
                      % s.screenshot("no-curves"))
    tip = None
    # The pointer comes to rest on one curve point after another from a few
    # pixels off, as a hand would; each rest waits past the tip's delay.
    for px, py in points[:10]:
        s.move(px - 6, py - 6)
        s.settle(0.2)
        s.move(px, py)
        end = time.monotonic() + 6
        while tip is None and time.monotonic() < end:
            s.check_alive()
            time.sleep(0.2)
            tip = shown_tip(s)
        if tip is not None:
            break
    shot = s.screenshot("tip-over-curves")
    s.check_alive()
    if tip is None:
        raise Failure("no tip over the solved scene's curves (see %s)" % shot)
    # The pointer rests on there a while longer: the tip is asked again as
    # the curves are redrawn, and the program stays.
    end = time.monotonic() + 3
    while time.monotonic() < end:
        s.check_alive()
        time.sleep(0.3)
    s.move(x + w // 2, y + h - 4)
    steps.quit_program(s, save="No")
