"""A tracker made by a click on the feature and tracked 10 frames, then
File > Export with an exporter that reads the tracker: it counts 11 valid
frames, and the pixel coordinates it writes are the feature's known place
in the shot's pixels, frame by frame."""

import os

import shots
import steps
from qmacc import Failure

EXPORTER = """//TAMSELX .txt Tracker Reads Export
@[ t = Trk[1] ]@count @[ #Trk ]@ lifetime @[ t.lifetime ]@
@[ for (frame = 0; frame <= 10; frame++) ]@@[ sprintf("%d %d %s\\n", frame, t.valid, t.coordinates) ]@@[ end ]@
"""


def parse(text):
    lines = text.strip().split("\n")
    head = lines[0].split()
    if head[:1] != ["count"] or len(head) != 4:
        raise Failure("the export starts %r" % lines[0])
    rows = []
    for line in lines[1:]:
        frame, valid, point = line.split(" ", 2)
        x, y = point.strip("{}").split(",")
        rows.append((int(frame), int(valid), float(x), float(y)))
    return int(head[1]), int(head[3]), rows


def run(s):
    steps.use_script_folder(s, {"trackerreads.tms": EXPORTER})
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    steps.create_tracker_by_click(s, box)
    steps.step_frames(s, 10)
    s.settle(0.5)
    steps.check_tracker_at(s, box, 10, moved_from=0)

    text = steps.export_from_menu(s, "Tracker Reads Export", os.path.join(s.files, "trackers.txt"))
    count, lifetime, rows = parse(text)
    if count != 1 or lifetime != 11 or len(rows) != 11:
        raise Failure("the export counts %d trackers, lifetime %d, %d frames: %r" % (count, lifetime, len(rows), text))
    # The tracker settles on the feature within a pixel or so of it.
    for frame, valid, x, y in rows:
        fx, fy = shots.feature_at(frame)
        if valid != 1 or abs(x - fx) > 1.5 or abs(y - fy) > 1.5:
            raise Failure("frame %d reads valid %d at (%g, %g), the feature is at (%g, %g): %r"
                          % (frame, valid, x, y, fx, fy, text))
    s.screenshot("exported")
    steps.quit_program(s, save="No")
