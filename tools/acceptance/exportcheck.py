"""Checks of exported files in other readers: the text export read back,
the FBX imported by Blender and compared with it, the Alembic archive
walked."""

import json
import os
import subprocess
import sys

import steps
from qmacc import Failure

TEXT_EXPORTER = "Camera Path and Points (text)"

WALKER = os.path.join(os.path.dirname(__file__), "..", "..", "main", "interchange", "tests",
                      "abcwalk.py")

# Imports the FBX into an empty Blender and writes each camera's lens, film
# back and world position at the frames asked for as JSON.
BLENDER_PROBE = """
import bpy, json, sys
args = sys.argv[sys.argv.index("--") + 1:]
bpy.ops.wm.read_factory_settings(use_empty=True)
# Scale 100 undoes the importer's centimetre to metre step; offset 0 keeps
# the file's frame numbers.
bpy.ops.import_scene.fbx(filepath=args[0], global_scale=100.0, anim_offset=0.0)
sc = bpy.context.scene
out = {}
for o in sc.objects:
    if o.type != "CAMERA":
        continue
    where = []
    for f in [int(x) for x in args[2:]]:
        sc.frame_set(f)
        where.append(list(o.matrix_world.translation))
    out[o.name] = {"lens": o.data.lens, "sensor": [o.data.sensor_width, o.data.sensor_height],
                   "positions": where}
json.dump(out, open(args[1], "w"))
"""


def parse_text(text):
    """The text export: {camera: {"film": (w, h), "rows": {frame: [x y z rx ry rz focal w h]}}}."""
    cameras, current = {}, None
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        words = line.split()
        if words[0] == "camera":
            current = {"film": (float(words[8]), float(words[9])), "rows": {}}
            cameras[words[1]] = current
        elif words[0] == "points":
            current = None
        elif current is not None:
            current["rows"][int(words[0])] = [float(w) for w in words[1:]]
    return cameras


def check_blender(s, fbx, camera, frames, camera_name="Camera01"):
    """Blender imports the FBX: the camera's focal length and film back
    agree with the text export's within 0.1 %, its positions at the frames
    within 1 mm (a thousandth of a unit); returns what Blender read."""
    out = os.path.join(s.files, "blender.json")
    run = subprocess.run(["blender", "-b", "--factory-startup", "--python-exit-code", "1", "--python-expr",
                          BLENDER_PROBE, "--", fbx, out] + [str(f) for f in frames],
                         capture_output=True, text=True, timeout=240)
    if run.returncode != 0 or not os.path.exists(out):
        raise Failure("Blender did not import the FBX: %s" % (run.stdout + run.stderr)[-2000:])
    got = json.load(open(out))
    if camera_name not in got:
        raise Failure("Blender finds no camera %s: %r" % (camera_name, got))
    cam = got[camera_name]
    focal = camera["rows"][frames[0]][6]
    film_w, film_h = camera["film"]
    for name, have, want in (("focal length", cam["lens"], focal), ("film width", cam["sensor"][0], film_w),
                             ("film height", cam["sensor"][1], film_h)):
        if abs(have - want) > 0.001 * want:
            raise Failure("Blender reads the %s as %.4f mm, the program's is %.4f mm" % (name, have, want))
    # The text export is Y up, Blender Z up: (x, y, z) is (x, -z, y) there.
    for f, p in zip(frames, cam["positions"]):
        x, y, z = camera["rows"][f][:3]
        want = (x, -z, y)
        if max(abs(a - b) for a, b in zip(p, want)) > 0.001:
            raise Failure("Blender has the camera at %r at frame %d, the program at %r" % (p, f, want))
    return cam


def export_text(s, path):
    """File > Export through the text exporter into path: its text and the
    camera "Camera01" it holds, with that camera's frames in order."""
    steps.export_from_menu(s, TEXT_EXPORTER, path, settings=TEXT_EXPORTER)
    steps.wait_until(s, lambda: "Camera01" in parse_text(open(path).read()), 30, "the text export")
    text = open(path).read()
    camera = parse_text(text)["Camera01"]
    return text, camera, sorted(camera["rows"])


def no_pending_files(s, what):
    steps.wait_until(s, lambda: not [n for n in os.listdir(s.files) if ".part" in n], 30, what)


def export_fbx_and_alembic(s, stem, camera, frames):
    """File > Export through "Filmbox FBX" and "Alembic" into stem.fbx and
    stem.abc in the session's files: Blender reads the FBX's camera as the
    text export's camera at the frames, and the archive walked holds a
    camera. Returns the archive's path."""
    fbx = os.path.join(s.files, stem + ".fbx")
    data = steps.export_from_menu(s, "Filmbox FBX", fbx, binary=True, settings="Filmbox FBX")
    if not data.startswith(b"Kaydara FBX Binary  \x00"):
        raise Failure("the FBX export starts %r" % data[:32])
    no_pending_files(s, "the FBX in place")
    print("Blender's camera:", check_blender(s, fbx, camera, frames))

    abc = os.path.join(s.files, stem + ".abc")
    steps.export_from_menu(s, "Alembic", abc, binary=True, settings="Alembic")
    no_pending_files(s, "the archive in place")
    walk = subprocess.run([sys.executable, WALKER, abc], capture_output=True, text=True, timeout=60)
    if walk.returncode != 0 or "AbcGeom_Camera_v1" not in walk.stdout:
        raise Failure("the archive holds no camera: %s %s" % (walk.stdout[-1500:], walk.stderr))
    return abc
