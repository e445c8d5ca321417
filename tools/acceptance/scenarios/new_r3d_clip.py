"""File > New with an R3D clip: the program's camera-raw helper r3dhost
decodes it through the test library that plays the RED SDK, which a staged
copy of the program carries beside the helper in Contents/MacOS; the camera
view shows the clip's first frame."""

import os
import struct

import shots
import steps


def write_r3d(path, frames):
    """The test library's container (rawhost/red/tests/faker3dfile.h): one
    track whose stored frames are the moving-feature shot's at 16 bits."""
    def text(t):
        b = t.encode()
        return struct.pack("<I", len(b)) + b

    out = bytearray(b"QMR3D001")
    out += struct.pack("<IIIfI", shots.WIDTH, shots.HEIGHT, frames, 24.0, 1)
    out += struct.pack("<I", 1) + text("iso") + text("800")
    out += struct.pack("<I", frames)
    for f in range(frames):
        out += text("01:00:00:%02d" % f) + text("") + text("")
        out += struct.pack("<I", 0)
        samples = shots.frame_samples16(f)
        out += struct.pack("<%dH" % len(samples), *samples)
    with open(path, "wb") as f:
        f.write(out)


def new_scene_with_r3d_clip(s, frames=3, before_ok=None):
    """A staged copy with the test library, File > New with a clip of
    `frames` frames (`before_ok` called while its settings show), and its
    first frame checked in the camera view; the box where the image
    shows."""
    s.program = steps.staged_copy_with_test_libraries(s, "MacOS", ["libR3DSDK.so"])
    clip = os.path.join(s.files, "clip.r3d")
    write_r3d(clip, frames)
    first = shots.make_sequence(os.path.join(s.files, "frames"), 1)
    steps.first_start(s)
    steps.new_scene_with_shot(s, clip, before_ok=before_ok)
    box = steps.camera_view_shows(s, first)
    steps.check_feature(s, box, 0)
    return box


def run(s):
    new_scene_with_r3d_clip(s)
    steps.quit_program(s, save="No")
