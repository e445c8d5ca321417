"""A tracker made by a click at frame 0, then a tool script from the Script
menu tracks it frame by frame with Run, writes a helper point's position
and a light's colour bytes, and shows what it reads back through
Scene.BatcherMessage: the track's lifetime, the tracker on the feature at
frame 5, the helper's position and the light's colour."""

import os
import re

import shots
import steps
from qmacc import Failure, texts_in

TOOL = """//TAMSELT Item Writes Check
t = Trk[1]
for (frame = 1; frame <= 5; frame++) t.Run() end
frame = 5
h = new Extra; h.vec = Vector(1, 2, 3)
l = new Lite; l.color = 0x0080FF; l.blue = 1
Scene.BatcherMessage(sprintf("life %d at %s helper %s light %d", t.lifetime, t.coordinates, h.vec, l.color))
"""


def run(s):
    steps.use_script_folder(s, {"itemwrites.tms": TOOL})
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    steps.create_tracker_by_click(s, box)
    s.settle(0.5)
    s.menu("Script", "Item Writes Check")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=60, what="the batcher message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot("message")
    m = re.search(r"life (\d+) at \{([-\d.e]+),([-\d.e]+)\} helper (\S+) light (\d+)", shown)
    if not m:
        raise Failure("the message box shows %r" % shown)
    life, x, y, helper, light = int(m.group(1)), float(m.group(2)), float(m.group(3)), m.group(4), int(m.group(5))
    fx, fy = shots.feature_at(5)
    if life != 6 or abs(x - fx) > 1.5 or abs(y - fy) > 1.5:
        raise Failure("the track lives %d frames and is at (%g, %g) at frame 5, the feature at (%g, %g): %r"
                      % (life, x, y, fx, fy, shown))
    if helper != "{1,2,3}" or light != 0xFF80FF:
        raise Failure("the helper reads %s and the light %d: %r" % (helper, light, shown))
    s.press_button("OK")
    s.settle(0.5)
    steps.quit_program(s, save="No")
