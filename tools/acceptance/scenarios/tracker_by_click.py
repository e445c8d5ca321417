"""A tracker made by a click on the feature: undo takes it away and redo
brings it back; tracked 10 frames it stays on the feature's known path;
saved, the program ended and started again with the file, the tracker is
back on its tracked place."""

import os
import time

import shots
import steps


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    steps.create_tracker_by_click(s, box)
    steps.check_tracker_at(s, box, 0)

    s.menu("Edit", "Undo*")
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    s.settle(0.5)
    end = time.monotonic() + 20
    while steps.overlay_pixels(s, box, *shots.feature_at(0)) >= 10:
        if time.monotonic() > end:
            raise steps.Failure("Undo left the tracker in place")
        s.settle(0.3)
    s.menu("Edit", "Redo*")
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    s.settle(0.5)
    steps.check_tracker_at(s, box, 0)

    steps.step_frames(s, 10)
    s.settle(0.5)
    s.screenshot("tracked-10")
    steps.check_tracker_at(s, box, 10, moved_from=0)

    scene = os.path.join(s.files, "tracked.qmf")
    steps.save_scene_as(s, scene)
    steps.quit_program(s)

    s.start(scene)
    steps.main_window(s, contains="tracked")
    box = steps.camera_view_shows(s, first)
    s.menu("View", "Rewind")
    steps.step_frames(s, 10)
    s.settle(0.5)
    s.screenshot("reopened-10")
    steps.check_tracker_at(s, box, 10, moved_from=0)
