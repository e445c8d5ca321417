"""A tool script from the Script menu keys a new tracker on the feature of a
new scene's PNG sequence at frames 0 to 4 (reading each frame's image, so it
is in memory), saves the scene's training patches with Scene.SaveANN and
explodes the file with Scene.ExplodeANN, showing both answers through
Scene.BatcherMessage: the file holds the five patches cut from the frames,
and each exploded BMP has its patch's size."""

import os
import re
import struct
import subprocess

import shots
import steps
from qmacc import Failure, texts_in

TOOL = """//TAMSELT Training Capture Check
t = new Obj[1].trk
frame = 0
t.isEnabled = 1
for (frame = 0; frame < 5; frame++)
  im = Shot[1].Image()
  t.coordinates = Point(100 + 3 * frame, 90 + 2 * frame)
  t.valid = 1
  t.isKeyed = 1
end
saved = Scene.SaveANN("%(folder)s")
Scene.BatcherMessage(("saved " saved " explode " Scene.ExplodeANN(saved)))
"""


def records(path):
    """The header's counts and every record's numbers and rows."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"QuillANN":
        raise Failure("%s does not start with the training files' magic" % path)
    trackers, count = struct.unpack_from("<ii", data, 24)
    at, out = 64, []
    for _ in range(count):
        v = struct.unpack_from("<8i", data, at)
        at += 64
        size = v[7] * v[5]
        out.append((v, data[at:at + size]))
        at += size
    if at != len(data):
        raise Failure("%s holds %d bytes, its records %d" % (path, len(data), at))
    return trackers, out


def run(s):
    folder = os.path.join(s.work, "capture")
    steps.use_script_folder(s, {"capture.tms": TOOL % {"folder": folder}})
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    steps.camera_view_shows(s, first)
    s.menu("Script", "Training Capture Check")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=60, what="the batcher message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot("message")
    m = re.search(r"saved (\S+) explode (-?\d+)", shown)
    if not m or not m.group(1).startswith(folder + "/ann") or not m.group(1).endswith(".ann"):
        raise Failure("the message box shows %r" % shown)
    if m.group(2) != "1":
        raise Failure("the saved file did not explode: %r" % shown)
    s.press_button("OK")
    s.settle(0.5)
    steps.quit_program(s, save="No")

    path = m.group(1)
    trackers, recs = records(path)
    if trackers != 1 or [v[1] for v, _ in recs] != [0, 1, 2, 3, 4]:
        raise Failure("%s holds %d trackers and frames %r" % (path, trackers, [v[1] for v, _ in recs]))
    for (tracker, frame, x, y, w, h, step, row), rows in recs:
        pixel = shots.frame_pixel(frame)
        for r in range(h):
            for k in range(w):
                b, g, red = rows[r * row + 3 * k:r * row + 3 * k + 3]
                want = pixel(x + k * step, y + r * step)
                if (red, g, b) != tuple(want):
                    raise Failure("frame %d: sample %d, %d is %r, the frame's pixel %r"
                                  % (frame, k, r, (red, g, b), want))
        image = os.path.join(path[:-len(".ann")], "img%04d_%04d.bmp" % (tracker, frame))
        size = subprocess.run(["identify", "-format", "%w %h", image], capture_output=True, text=True).stdout
        if size != "%d %d" % (w, h):
            raise Failure("the exploded patch %s reads as %r, not %d x %d" % (image, size, w, h))
