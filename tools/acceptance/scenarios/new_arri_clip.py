"""File > New with an ARRIRAW MXF clip: the program's camera-raw helper
arrihost decodes it through the test libraries that play ARRI's MXF
library and Image SDK, which a staged copy of the program carries in
Contents/Frameworks; the camera view shows the clip's first frame."""

import os
import struct

import shots
import steps

RECORD_BYTES = 452


def label(hex_digits):
    return bytes.fromhex(hex_digits)


def write_mxf(path, frames):
    """The test library's container (rawhost/arri/tests/fakemxf.h): its
    header, no descriptive sets, then per frame a content package of the
    moving-feature shot's pixels at 16 bits and its dynamic metadata."""
    out = bytearray(b"QMXF")
    out += struct.pack("<IQIIIIIIII", 1, frames, 24, 1, shots.WIDTH, shots.HEIGHT, 1, 1, 0, 2)
    out += struct.pack("<IIIIQ", 24, 1, 24, 0, 0)
    out += bytes(8)
    for hex_digits in ("060e2b340401010d0401020102010101", "060e2b340401010d0e17010202080000",
                       "060e2b340401010d0e17010101010000", "060e2b340401010d0e17010201030000",
                       "060e2b340401010d0e17010203020000", "060e2b340401010d0e17010204020000"):
        out += label(hex_digits)
    out += bytes(8)
    assert len(out) == 184
    record = bytearray(RECORD_BYTES)
    struct.pack_into("<II", record, 412, 1, 48)  # exposure 1/48 s
    struct.pack_into("<I", record, 424, 800)
    struct.pack_into("<II", record, 436, 24, 1)  # 24 frames per second
    for f in range(frames):
        pixel = shots.frame_pixel(f)
        samples = []
        for y in range(shots.HEIGHT):
            for x in range(shots.WIDTH):
                samples.extend(v * 257 for v in pixel(x, y))
        out += struct.pack("<IIII", 2 * len(samples), 0, 0, 0)
        out += struct.pack("<%dH" % len(samples), *samples)
        out += record
    with open(path, "wb") as f:
        f.write(out)


def run(s):
    s.program = steps.staged_copy_with_test_libraries(
        s, "Frameworks", ["libArriMxf.so", "libArriImageSdk.so.8"])
    clip = os.path.join(s.files, "clip.mxf")
    write_mxf(clip, 3)
    first = shots.make_sequence(os.path.join(s.files, "frames"), 1)
    steps.first_start(s)
    steps.new_scene_with_shot(s, clip)
    box = steps.camera_view_shows(s, first)
    steps.check_feature(s, box, 0)
    steps.quit_program(s, save="No")
