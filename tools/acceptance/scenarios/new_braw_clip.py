"""File > New with a Blackmagic RAW clip: the program's camera-raw helper
brawhost decodes it through the test library that plays the Blackmagic RAW
library, which a staged copy of the program carries at the library's place
in Contents/Frameworks; the camera view shows the clip's first frame."""

import os
import struct

import shots
import steps


def write_braw(path, frames):
    """The test library's container (rawhost/braw/tests/fakebrawfile.h): the
    clip's size, length and rate, a text pair of clip metadata, and stored
    frames that are the moving-feature shot's at 16 bits."""
    def text(t):
        b = t.encode()
        return struct.pack("<I", len(b)) + b

    def meta(pairs):
        out = struct.pack("<I", len(pairs))
        for key, value in pairs:
            b = value.encode()
            out += text(key) + struct.pack("<iiII", 7, 0, 0, len(b)) + b  # 7: a string
        return out

    out = bytearray(b"QMBRAW01")
    out += struct.pack("<IIQf", shots.WIDTH, shots.HEIGHT, frames, 24.0)
    out += meta([("camera_type", "Test camera")])
    out += struct.pack("<I", frames)
    for f in range(frames):
        out += text("01:00:00:%02d" % f) + meta([("iso", "800")])
        samples = shots.frame_samples16(f)
        out += struct.pack("<%dH" % len(samples), *samples)
    with open(path, "wb") as f:
        f.write(out)


def run(s):
    s.program = steps.staged_copy_with_test_libraries(
        s, os.path.join("Frameworks", "BlackmagicRawAPI.framework"), ["libBlackmagicRawAPI.so"])
    clip = os.path.join(s.files, "clip.braw")
    write_braw(clip, 3)
    first = shots.make_sequence(os.path.join(s.files, "frames"), 1)
    steps.first_start(s)
    steps.new_scene_with_shot(s, clip)
    box = steps.camera_view_shows(s, first)
    steps.check_feature(s, box, 0)
    steps.quit_program(s, save="No")
