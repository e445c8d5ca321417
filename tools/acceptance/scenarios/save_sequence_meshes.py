"""A tool script from the Script menu builds a square mesh ten units in
front of the shot's camera and saves the shot's first two frames twice
through Save Sequence (Shot.Render, the dialog started at once): without
and with "meshes" in the shot's render settings. The frames saved with
meshes show the square's wires where the script says its right edge lies
in the image, and agree with those without beside the square."""

import os
import re

import shots
import steps
from qmacc import Failure, image_rgb, texts_in, Image

TOOL = """//TAMSELT Mesh Overlay Check
c = Obj[1]
frame = 0
w = c.vec - c.rowC * 10
m = new Mesh
m.SetVtx(1, w - c.rowA * 3 - c.rowB * 3) m.SetVtx(2, w + c.rowA * 3 - c.rowB * 3)
m.SetVtx(3, w + c.rowA * 3 + c.rowB * 3) m.SetVtx(4, w - c.rowA * 3 + c.rowB * 3)
m.SetFace(1, Vector(1, 2, 3)) m.SetFace(2, Vector(1, 3, 4))
p = Shot[1].ImagePosition(w + c.rowA * 3)
s = Shot[1]
s.stop = 1
s.renderFile = "%(folder)s/plain.0001.png"
s.renderSettings = "imp: 1,0,0,<>"
a = s.Render(0)
s.renderFile = "%(folder)s/meshes.0001.png"
s.renderSettings = "imp: 1,0,1,<>"
b = s.Render(0)
Scene.BatcherMessage(sprintf("edge %%s plain %%d meshes %%d", p, a, b))
"""


def changed_near(a, b, x, y, r=4):
    most = 0
    for yy in range(max(0, y - r), min(a.h, y + r + 1)):
        for xx in range(max(0, x - r), min(a.w, x + r + 1)):
            most = max(most, max(abs(p - q) for p, q in zip(a.pixel(xx, yy), b.pixel(xx, yy))))
    return most


def run(s):
    folder = os.path.join(s.files, "saved")
    os.makedirs(folder, exist_ok=True)
    steps.use_script_folder(s, {"meshoverlay.tms": TOOL % {"folder": folder}})
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    steps.camera_view_shows(s, first)
    s.menu("Script", "Mesh Overlay Check")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=120, what="the batcher message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot("message")
    m = re.search(r"edge \{(-?[0-9.e+-]+),\s*(-?[0-9.e+-]+)\} plain (\d) meshes (\d)", shown)
    if not m:
        raise Failure("the message box shows %r" % shown)
    if m.group(3) != "1" or m.group(4) != "1":
        raise Failure("Save Sequence answered %s and %s: %r" % (m.group(3), m.group(4), shown))
    for name in ("plain.0001.png", "plain.0002.png", "meshes.0001.png", "meshes.0002.png"):
        if not os.path.exists(os.path.join(folder, name)):
            raise Failure("no %s was saved: %r" % (name, sorted(os.listdir(folder))))
    plain = Image(*image_rgb(os.path.join(folder, "plain.0001.png")))
    meshes = Image(*image_rgb(os.path.join(folder, "meshes.0001.png")))
    if (plain.w, plain.h) != (shots.WIDTH, shots.HEIGHT) or (meshes.w, meshes.h) != (plain.w, plain.h):
        raise Failure("the saved frames are %dx%d and %dx%d" % (plain.w, plain.h, meshes.w, meshes.h))
    ex = int(round((float(m.group(1)) + 1) / 2 * plain.w - 0.5))
    ey = int(round((float(m.group(2)) + 1) / 2 * plain.h - 0.5))
    if not (5 <= ex < plain.w - 5 and 5 <= ey < plain.h - 5):
        raise Failure("the square's edge lies outside the image at (%d, %d): %r" % (ex, ey, shown))
    if changed_near(plain, meshes, ex, ey) < 40:
        raise Failure("the frame saved with meshes shows no wire at (%d, %d)" % (ex, ey))
    # Beside the square the two saves agree.
    cx, cy = min(plain.w - 3, ex + 15), ey
    if changed_near(plain, meshes, cx, cy, 2) > 8:
        raise Failure("the frames differ beside the square at (%d, %d)" % (cx, cy))
    s.press_button("OK")
    s.settle(0.5)
    steps.quit_program(s, save="No")
