"""File > Export with an FBX and an Alembic exporter script, an empty user
folder and a new scene with a camera: each script hands its file to the
scene object's export member, the save chooser takes the file names, and
the files are an FBX binary of version 7700 naming the camera and an Ogawa
archive whose camera the layout walker finds."""

import os
import struct
import subprocess
import sys

import shots
import steps
from qmacc import Failure

# The text after the code (a line end) is the script's own output; the
# export takes its place.
FBX_EXPORTER = """//TAMSELX .fbx Scene FBX Export
@[ Scene.ExportFBX(Scene.exportFile, "") ]@
"""
ABC_EXPORTER = """//TAMSELX .abc Scene Alembic Export
@[ Scene.ExportABC(Scene.exportFile) ]@
"""

WALKER = os.path.join(os.path.dirname(__file__), "..", "..", "..", "main", "interchange", "tests",
                      "abcwalk.py")


def check_fbx(data):
    magic = b"Kaydara FBX Binary  \x00"
    if not data.startswith(magic) or len(data) < 27:
        raise Failure("the FBX export starts %r" % data[:32])
    version = struct.unpack_from("<I", data, 23)[0]
    if version != 7700:
        raise Failure("the FBX export has version %d" % version)
    if b"Camera01\x00\x01Model" not in data:
        raise Failure("the FBX export names no model Camera01")


def check_alembic(path, data):
    if data[:5] != b"Ogawa" or data[5] != 0xFF:
        raise Failure("the Alembic export starts %r" % data[:16])
    walk = subprocess.run([sys.executable, WALKER, path], capture_output=True, text=True, timeout=60)
    if walk.returncode != 0:
        raise Failure("the layout walker refuses the archive: %s" % walk.stderr)
    cameras = [row.split("\t")[1] for row in walk.stdout.splitlines()
               if row.startswith("object\t") and "AbcGeom_Camera_v1" in row]
    if not cameras:
        raise Failure("the archive holds no camera: %s" % walk.stdout)
    return cameras


def run(s):
    steps.use_script_folder(s, {"fbx.tms": FBX_EXPORTER, "abc.tms": ABC_EXPORTER})
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)

    fbx = os.path.join(s.files, "scene.fbx")
    check_fbx(steps.export_from_menu(s, "Scene FBX Export", fbx, binary=True))
    abc = os.path.join(s.files, "scene.abc")
    cameras = check_alembic(abc, steps.export_from_menu(s, "Scene Alembic Export", abc, binary=True))
    leftovers = [n for n in os.listdir(s.files) if ".part" in n]
    if leftovers:
        raise Failure("partial files are left beside the exports: %s" % leftovers)
    print("Alembic cameras:", cameras)
    s.screenshot("exported")
    steps.quit_program(s, save="No")
