"""A tool script from the Script menu reads the frame's image of the shot
(read-only, with the feature's colour at its place), saves the live
preprocessor settings as a new prep set, resets a colour curve and writes
the colour settings as a cube table, turns the stabiliser's hand rotation
and reads the rotation it applies, flushes the shot's disk cache, then
shows what it read through Scene.BatcherMessage."""

import os
import re

import shots
import steps
from qmacc import Failure, texts_in

TOOL = """//TAMSELT Shot Members Check
s = Shot[1]
frame = 3
im = s.Image()
c = im.Color(%d, %d)
bg = im.Color(10, 10)
p = new s.preset
k = s.live.kurve[2]
k.Reset()
w = s.WriteCubeMap("%s", 4)
s.live.adjustRotation = 10
sf = s.live.stabilizeFinal
s.live.adjustRotation = 0
s.FlushDiskCache()
Scene.BatcherMessage(sprintf("size %%dx%%d ro %%d feature %%d bg %%d set %%s active %%d cp %%s cube %%d stab %%s", im.width, im.height, im.readOnly, c, bg, p.nm, p.active, k.CP(2), w, sf))
"""


def run(s):
    fx, fy = shots.feature_at(3)
    cube = os.path.join(s.files, "look.cube")
    steps.use_script_folder(s, {"shotmembers.tms": TOOL % (int(fx) + 4, int(fy) + 4, cube)})
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    steps.camera_view_shows(s, first)
    s.menu("Script", "Shot Members Check")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=60, what="the batcher message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot("message")
    m = re.search(r"size (\d+)x(\d+) ro (\d) feature (\d+) bg (\d+) set (\S+) active (\d) cp (\S+) cube (\d) stab (\S+)", shown)
    if not m:
        raise Failure("the message box shows %r" % shown)
    w, h, ro, feature, bg = (int(m.group(i)) for i in range(1, 6))
    bright = shots.frame_pixel(3)(int(fx) + 4, int(fy) + 4)
    ramp = shots.background(10, 10)
    pack = lambda rgb: rgb[0] * 65536 + rgb[1] * 256 + rgb[2]
    if (w, h, ro) != (shots.WIDTH, shots.HEIGHT, 1) or feature != pack(bright) or bg != pack(ramp):
        raise Failure("the frame reads %dx%d read-only %d, feature %d (want %d), background %d (want %d): %r"
                      % (w, h, ro, feature, pack(bright), bg, pack(ramp), shown))
    if m.group(6) != "ChangeMyName!" or m.group(7) != "1" or m.group(8) != "{1,1}" or m.group(9) != "1":
        raise Failure("the prep set, curve or cube table is wrong: %r" % shown)
    if m.group(10) != "{0,0,-10}":
        raise Failure("the stabiliser's rotation reads %r" % m.group(10))
    with open(cube) as f:
        lines = f.read().splitlines()
    if not lines or lines[0] != "LUT_1D_SIZE 32" or len(lines) != 33:
        raise Failure("the cube table starts %r and has %d lines" % (lines[:1], len(lines)))
    s.press_button("OK")
    s.settle(0.5)
    steps.quit_program(s, save="No")
