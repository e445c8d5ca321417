"""A tool script from the Script menu explodes a training file into its patch
images and asks for an upload of its folder, and shows both answers through
Scene.BatcherMessage: the patch comes out as a BMP of the patch's size, and
with no upload server set nothing is started and the file stays."""

import os
import struct
import subprocess

import steps
from qmacc import Failure

TOOL = """//TAMSELT Training Files Check
Scene.BatcherMessage(("explode " Scene.ExplodeANN("%(file)s") " missing " Scene.ExplodeANN("%(missing)s") " upload " Scene.StartANNUpload("%(folder)s")))
"""


def training_file(path, w, h):
    """One patch of w x h samples of tracker 3 at frame 12."""
    row = (3 * w + 3) & ~3
    head = b"QuillANN" + struct.pack("<qqii", 0x1f, 7, 1, 1) + bytes(32)
    record = struct.pack("<8i4f", 3, 12, 10, 20, w, h, 1, row, 5.0, 4.0, 8.0, 6.0) + bytes(16)
    padded = b"".join(b"".join(bytes([200, x, y]) for x in range(w)) + bytes(row - 3 * w) for y in range(h))
    with open(path, "wb") as f:
        f.write(head + record + padded)


def run(s):
    folder = os.path.join(s.work, "training")
    os.makedirs(folder)
    ann = os.path.join(folder, "ann1f.ann")
    training_file(ann, 100, 33)
    steps.use_script_folder(s, {"training.tms": TOOL % {
        "file": ann, "missing": os.path.join(folder, "none.ann"), "folder": folder}})
    s.env.pop("QUILLMERE_TRAINING_SERVER", None)
    steps.first_start(s)
    steps.tool_message(s, "Training Files Check", "Batcher Message: explode 1 missing -1 upload 0")
    steps.quit_program(s)
    image = os.path.join(folder, "ann1f", "img0003_0012.bmp")
    size = subprocess.run(["identify", "-format", "%w %h", image], capture_output=True, text=True).stdout
    if size != "100 33":
        raise Failure("the exploded patch %s reads as %r, not 100 x 33" % (image, size))
    if not os.path.exists(ann):
        raise Failure("the training file went without an upload server")
