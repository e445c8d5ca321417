"""A tool script from the Script menu lays out the trackers of a lens grid
chart leaning back 8 degrees ("Grid<col>x<row>", keyed at frame 0) and
rectifies the grid with the tilt correction on: the correction measures the
grid across the camera's roto region (a new scene's camera owns the whole
frame) and reports one angle near the lean, the other two none, through
Scene.BatcherMessage; both maps are on disk afterwards."""

import math
import os
import re

import shots
import steps
from qmacc import Failure, texts_in

ASPECT = shots.WIDTH / shots.HEIGHT
LEAN_DEG, SPACING, DISTANCE, FOCAL = 8.0, 1.0, 20.0, 2.5


def chart_lines():
    # Pinhole views of the chart's points, u and v from -1 to 1.
    lean = math.radians(LEAN_DEG)
    lines = ["frame = 0"]
    for y in range(-9, 10):
        for x in range(-12, 13):
            X, Y, Z = x * SPACING, y * SPACING * math.cos(lean), DISTANCE + y * SPACING * math.sin(lean)
            lines += ["t = new Obj[1].trk", 't.nm = "Grid%dx%d"' % (x, y), "t.isEnabled = 1",
                      "t.uv = Point(%.9f, %.9f)" % (FOCAL * X / Z / ASPECT, FOCAL * Y / Z), "t.valid = 1",
                      "t.isKeyed = 1"]
    return lines


def tool(folder):
    un, re_ = os.path.join(folder, "un.exr"), os.path.join(folder, "re.exr")
    options = "$%g;S$%g;DT" % (SPACING, DISTANCE)
    text = "\n".join(["//TAMSELT Rectify Tilt Check"] + chart_lines() + [
        'r = Shot[1].Rectify("%s", "%s", "%s", nothing)' % (un, re_, options),
        'Scene.BatcherMessage(r["message"])',
        "",
    ])
    return text, un, re_


def run(s):
    out = os.path.join(s.work, "rectify-out")
    os.makedirs(out)
    text, un, re_ = tool(out)
    steps.use_script_folder(s, {"rectifytilt.tms": text})
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Script", "Rectify Tilt Check")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=60, what="the batcher message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot("message")
    m = re.search(r"Grid T/P/R angles: (-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+) deg", shown)
    if not m:
        raise Failure("no tilt was measured; the message box shows %r" % shown)
    # The measure is approximate: how much of the chart the frame shows
    # moves it by a degree or two.
    angles = sorted((abs(float(a)) for a in m.groups()), reverse=True)
    if not (LEAN_DEG / 2 < angles[0] < 1.5 * LEAN_DEG) or angles[1] > 0.5:
        raise Failure("the tilt angles are %r, not one of about %g degrees" % (m.groups(), LEAN_DEG))
    s.press_button("OK")
    s.settle(0.5)
    for path in (un, re_):
        if not os.path.getsize(path) > 0:
            raise Failure("%s was not written" % path)
    steps.quit_program(s, save="No")
