# The peer of the Automatic-solve benchmark: Blender's camera solver, run
# through its Python API on the benchmark's generated tracks.
#
#   xvfb-run -a blender --factory-startup --python blendersolve.py -- TRACKS OUT
#
# TRACKS: "width height frames focal_mm refine" on the first line, then
# "track frame x y" lines (frames from 1, x and y from 0 to 1 with y up).
# The run ends Blender itself; the benchmark gives it 300 seconds.
# OUT: "valid", "focal" (mm), "error" (Blender's average error), "seconds"
# (the solve alone), then "cam frame cx cy cz" per solved camera and "rms"
# (pixels, from the cameras and bundles it returns).
import math
import os
import shutil
import sys
import tempfile
import time

import bpy

args = sys.argv[sys.argv.index("--") + 1:]
tracks_path, out_path = args[0], args[1]
with open(tracks_path) as f:
    head = f.readline().split()
    width, height, frames = int(head[0]), int(head[1]), int(head[2])
    focal_mm, refine = float(head[3]), int(head[4])
    markers = {}
    for line in f:
        t, fr, x, y = line.split()
        markers.setdefault(int(t), []).append((int(fr), float(x), float(y)))

# A clip needs frames: one blank image copied for each.
folder = tempfile.mkdtemp(prefix="qmbench")
img = bpy.data.images.new("blank", width, height)
img.filepath_raw = os.path.join(folder, "0001.png")
img.file_format = 'PNG'
img.save()
for fr in range(2, frames + 1):
    shutil.copy(os.path.join(folder, "0001.png"), os.path.join(folder, "%04d.png" % fr))
clip = bpy.data.movieclips.load(os.path.join(folder, "0001.png"))
tracking = clip.tracking
camera = tracking.camera
camera.sensor_width = 36
camera.focal_length = focal_mm
camera.k1 = camera.k2 = camera.k3 = 0

for t, ms in sorted(markers.items()):
    track = tracking.tracks.new(name="T%d" % t, frame=ms[0][0])
    seen = {fr: (x, y) for fr, x, y in ms}
    first, last = ms[0][0], ms[-1][0]
    for fr in range(first, last + 1):
        if fr in seen:
            m = track.markers.insert_frame(fr, co=seen[fr])
            m.mute = False
        else:
            m = track.markers.insert_frame(fr, co=(0.5, 0.5))
            m.mute = True
    if last < frames:
        m = track.markers.insert_frame(last + 1, co=(0.5, 0.5))
        m.mute = True

settings = tracking.settings
settings.use_keyframe_selection = True
settings.refine_intrinsics_focal_length = bool(refine)
win = bpy.context.window_manager.windows[0]
area = win.screen.areas[0]
area.type = 'CLIP_EDITOR'
area.spaces.active.clip = clip
start = time.monotonic()
with bpy.context.temp_override(window=win, area=area, region=area.regions[-1]):
    bpy.ops.clip.solve_camera()
seconds = time.monotonic() - start

rec = tracking.reconstruction
f_px = camera.focal_length / camera.sensor_width * width
cams = {c.frame: c.matrix.copy() for c in rec.cameras}
sq, count = 0.0, 0
for track in tracking.tracks:
    if not track.has_bundle:
        continue
    X = track.bundle
    for m in track.markers:
        if m.mute or m.frame not in cams:
            continue
        p = cams[m.frame].inverted() @ X.to_4d()
        if p.z >= 0:
            continue
        u = f_px * p.x / -p.z + width / 2
        v = f_px * p.y / -p.z + height / 2
        du, dv = u - m.co[0] * width, v - m.co[1] * height
        sq += du * du + dv * dv
        count += 1
with open(out_path, "w") as out:
    out.write("valid %d\n" % int(rec.is_valid))
    out.write("focal %.9g\n" % camera.focal_length)
    out.write("error %.9g\n" % rec.average_error)
    out.write("seconds %.6f\n" % seconds)
    for fr in sorted(cams):
        c = cams[fr].translation
        out.write("cam %d %.12g %.12g %.12g\n" % (fr, c.x, c.y, c.z))
    out.write("rms %.9g\n" % (math.sqrt(sq / count) if count else -1))
shutil.rmtree(folder, ignore_errors=True)
# Under Xvfb Blender runs with its window: end it.
bpy.ops.wm.quit_blender()
