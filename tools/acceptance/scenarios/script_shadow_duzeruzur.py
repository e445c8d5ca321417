"""A tool script from the Script menu builds a ground and a square above
it, a far light straight above, shadows the ground from it with
ShadowMapFrom, runs a two-frame re-projection of the camera into itself
through Scene.DuzeRuzur, and shows the results through
Scene.BatcherMessage."""

import os
import re

import shots
import steps
from qmacc import Failure, texts_in

TOOL = """//TAMSELT Shadow And DuzeRuzur Check
g = new Mesh
g.SetVtx(1, Vector(-10, -10, 0)) g.SetVtx(2, Vector(10, -10, 0)) g.SetVtx(3, Vector(10, 10, 0)) g.SetVtx(4, Vector(-10, 10, 0))
g.SetFace(1, Vector(1, 2, 3)) g.SetFace(2, Vector(1, 3, 4))
c = new Mesh
c.SetVtx(1, Vector(-2, -2, 5)) c.SetVtx(2, Vector(2, -2, 5)) c.SetVtx(3, Vector(2, 2, 5)) c.SetVtx(4, Vector(-2, 2, 5))
c.SetFace(1, Vector(1, 2, 3)) c.SetFace(2, Vector(1, 3, 4))
c.shadow = 2
l = new Lite
l.kind = "directional" l.timeMode = 2 l.vec = Vector(0, 0, 100)
g.ShadowMapFrom(l, 64, 255)
path = sprintf("%s/out.png", "%FOLDER%")
r = Scene.DuzeRuzur("$" Obj[1].uniqueID ";cC$0;a$0,1;f$0;D", path, "")
Scene.BatcherMessage(sprintf("shadow %d x %d coords %d run %d", g.txXRes, g.txYRes, #g.texco, r))
"""


def run(s):
    folder = os.path.join(s.files, "vsout")
    os.makedirs(folder, exist_ok=True)
    steps.use_script_folder(s, {"shadowvs.tms": TOOL.replace("%FOLDER%", folder)})
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    steps.camera_view_shows(s, first)
    s.menu("Script", "Shadow And DuzeRuzur Check")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=120, what="the batcher message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot("message")
    m = re.search(r"shadow (\d+) x (\d+) coords (\d+) run (\d+)", shown)
    if not m:
        raise Failure("the message box shows %r" % shown)
    got = [int(x) for x in m.groups()]
    if got != [64, 64, 4, 1]:
        raise Failure("the script read %s: %r" % (got, shown))
    for name in ("out.png", "out1.png"):
        if not os.path.exists(os.path.join(folder, name)):
            raise Failure("the run wrote no %s: %r" % (name, sorted(os.listdir(folder))))
    if os.path.exists(os.path.join(folder, "out2.png")):
        raise Failure("the run wrote a third frame")
    s.press_button("OK")
    s.settle(0.5)
    steps.quit_program(s, save="No")
