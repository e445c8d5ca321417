"""File > Import > Mesh with an OBJ file of one quadrilateral and two lines
the reader does not use: the reader reports those two once, and the mesh
is imported (no failure alert; the scene has a change to save)."""

import os

import steps
from qmacc import Failure, texts_in


OBJ = """# one quadrilateral, Y up
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
vp 0.5 0.5
l 1 3
f 1 2 3 4
"""


def run(s):
    path = os.path.join(s.files, "quad.obj")
    with open(path, "w") as f:
        f.write(OBJ)
    steps.first_start(s)
    s.menu("File", "Import", "Mesh")
    steps.choose_file(s, path)
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=30, what="the reader's report")
    shown = " ".join(texts_in(alert))
    if "2 unrecognized elements" not in shown:
        raise Failure("the reader's report said: %r" % shown)
    s.settle(0.2)
    s.press_button("OK")
    s.settle(1.0)
    if "Couldn't import the mesh" in " ".join(texts_in(s.application())):
        raise Failure("the import failed")
    s.screenshot("imported")
    steps.quit_program(s, save="No")
