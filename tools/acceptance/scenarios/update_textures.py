"""Edit > Update Textures now over a scene with a shot and an imported mesh
whose texture file was read in: the texture step writes every mesh's
stored texture back to its file, so the file that was removed after the
import comes back with the same pixels."""

import os

import shots
import steps
from qmacc import Failure, image_rgb, write_png

OBJ = """# one textured quadrilateral
usemap tex.png
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
vt 0 0
vt 1 0
vt 1 1
vt 0 1
f 1/1 2/2 3/3 4/4
"""

TW, TH = 8, 4


def texel(x, y):
    return (30 * x, 60 * y, 200)


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"), frames=3)
    folder = os.path.join(s.files, "mesh")
    os.makedirs(folder, exist_ok=True)
    obj, tex = os.path.join(folder, "quad.obj"), os.path.join(folder, "tex.png")
    with open(obj, "w") as f:
        f.write(OBJ)
    write_png(tex, TW, TH, texel)
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("File", "Import", "Mesh")
    steps.choose_file(s, obj)
    s.settle(1.0)
    os.remove(tex)
    s.menu("Edit", "Update Textures now")
    steps.wait_until(s, lambda: os.path.exists(tex), 30, "the texture file written again")
    s.settle(0.5)
    w, h, rgb = image_rgb(tex)
    if (w, h) != (TW, TH):
        raise Failure("the texture file is %d x %d, not %d x %d" % (w, h, TW, TH))
    for y in range(TH):
        for x in range(TW):
            got = tuple(rgb[3 * (y * w + x):3 * (y * w + x) + 3])
            if got != texel(x, y):
                raise Failure("pixel (%d, %d) is %r, not %r" % (x, y, got, texel(x, y)))
    s.screenshot("updated")
    steps.quit_program(s, save="No")
