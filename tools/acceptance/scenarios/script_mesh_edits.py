"""A tool script from the Script menu builds a mesh of two triangles
sharing a hidden edge, adds a vertex through its vertex list, reads its
edges, quads and unique vertices, writes and verifies a binary mesh file,
and shows what it read through Scene.BatcherMessage."""

import os
import re

import shots
import steps
from qmacc import Failure, texts_in

TOOL = """//TAMSELT Mesh Edits Check
m = new Mesh
m.SetVtx(1, Vector(0, 0, 0)) m.SetVtx(2, Vector(1, 0, 0)) m.SetVtx(3, Vector(1, 1, 0))
m.vtx[4] = Vector(0, 1, 0)
m.SetFace(1, Vector(1, 2, 3)) m.SetFaceShow(1, 3)
m.SetFace(2, Vector(1, 3, 4)) m.SetFaceShow(2, 6)
e = m.Edges()
q = m.Quads()
path = sprintf("%s/edits.qbm", "%FOLDER%")
w = m.WriteQBM(path)
v = m.VerifyQBM(path)
m.SetVtx(1, Vector(0, 0, 0.5))
Scene.BatcherMessage(sprintf("vertices %d edges %d quads %d fourth %d written %d verified %d after %d",
  m.nVertex, e.EdgeCount(), #q, q[1].vD, w, v, m.VerifyQBM(path)))
"""


def run(s):
    folder = os.path.join(s.files, "meshout")
    os.makedirs(folder, exist_ok=True)
    steps.use_script_folder(s, {"meshedits.tms": TOOL.replace("%FOLDER%", folder)})
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    steps.camera_view_shows(s, first)
    s.menu("Script", "Mesh Edits Check")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=60, what="the batcher message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot("message")
    m = re.search(r"vertices (\d+) edges (\d+) quads (\d+) fourth (\d+) written (\d+) verified (\d+) after (\d+)", shown)
    if not m:
        raise Failure("the message box shows %r" % shown)
    got = [int(x) for x in m.groups()]
    if got != [4, 10, 1, 2, 1, 1, 0]:
        raise Failure("the script read %s: %r" % (got, shown))
    if os.path.getsize(os.path.join(folder, "edits.qbm")) != 64 + 4 * 24 + 2 * 16:
        raise Failure("the mesh file is %d bytes" % os.path.getsize(os.path.join(folder, "edits.qbm")))
    s.press_button("OK")
    s.settle(0.5)
    steps.quit_program(s, save="No")
