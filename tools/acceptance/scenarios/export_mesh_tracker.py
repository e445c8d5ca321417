"""File > Export with an FBX and an Alembic exporter script after a mesh is
imported from an OBJ file and a tracker is made by a click: each script
marks the tracker solved and exports with trackers; the FBX file holds the
mesh's geometry, the camera's tracker group with the tracker's chisel and
its vertex-cache request leaves no cache (the mesh stands still); the
Alembic archive holds the mesh's shape, the tracker group and the chisel."""

import os
import subprocess
import sys

import shots
import steps
from qmacc import Failure, texts_in

FBX_EXPORTER = """//TAMSELX .fbx Scene FBX Export
@[ t = Trk[1] ]@@[ t.isSolved = 1 ]@@[ Scene.ExportFBX(Scene.exportFile, "T$Chisel;m$1;p") ]@
"""
ABC_EXPORTER = """//TAMSELX .abc Scene Alembic Export
@[ t = Trk[1] ]@@[ t.isSolved = 1 ]@@[ Scene.ExportABC(Scene.exportFile, "$1;m") ]@
"""
OBJ = """v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
f 1 2 3 4
"""

WALKER = os.path.join(os.path.dirname(__file__), "..", "..", "..", "main", "interchange", "tests",
                      "abcwalk.py")


def check_fbx(path, data):
    if not data.startswith(b"Kaydara FBX Binary  \x00"):
        raise Failure("the FBX export starts %r" % data[:32])
    if b"Camera01Trackers\x00\x01Model" not in data:
        raise Failure("the FBX export has no tracker group Camera01Trackers")
    if b"Chisel\x00\x01Geometry" not in data:
        raise Failure("the FBX export has no chisel mesh")
    # The imported mesh's geometry (empty name) besides the chisel's.
    if data.count(b"\x00\x01Geometry") < 2:
        raise Failure("the FBX export holds no geometry of the imported mesh")
    folder = os.path.splitext(path)[0] + "_fpc"
    if os.path.isdir(folder) and os.listdir(folder):
        raise Failure("a still mesh left vertex caches: %s" % os.listdir(folder))


def check_alembic(path):
    walk = subprocess.run([sys.executable, WALKER, path], capture_output=True, text=True, timeout=60)
    if walk.returncode != 0:
        raise Failure("the layout walker refuses the archive: %s" % walk.stderr)
    objects = [row.split("\t") for row in walk.stdout.splitlines() if row.startswith("object\t")]
    names = [o[1] for o in objects]
    if not any(n.endswith("/Camera01Trackers") for n in names):
        raise Failure("the archive has no tracker group: %s" % names)
    meshes = [o[1] for o in objects if any("PolyMesh" in field for field in o)]
    if not any(n.endswith("Chisel") for n in meshes):
        raise Failure("the archive has no tracker chisel: %s" % meshes)
    if not any(not n.endswith("Chisel") for n in meshes):
        raise Failure("the archive has no shape of the imported mesh: %s" % meshes)
    return names


def run(s):
    steps.use_script_folder(s, {"fbx.tms": FBX_EXPORTER, "abc.tms": ABC_EXPORTER})
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    obj = os.path.join(s.files, "quad.obj")
    with open(obj, "w") as f:
        f.write(OBJ)
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)

    s.menu("File", "Import", "Mesh")
    steps.choose_file(s, obj)
    s.settle(1.5)
    if "Couldn't import the mesh" in " ".join(texts_in(s.application())):
        raise Failure("the mesh import failed")

    box = steps.camera_view_shows(s, first)
    steps.create_tracker_by_click(s, box)

    fbx = os.path.join(s.files, "scene.fbx")
    check_fbx(fbx, steps.export_from_menu(s, "Scene FBX Export", fbx, binary=True))
    abc = os.path.join(s.files, "scene.abc")
    steps.export_from_menu(s, "Scene Alembic Export", abc, binary=True)
    print("Alembic objects:", check_alembic(abc))
    s.screenshot("exported")
    steps.quit_program(s, save="No")
