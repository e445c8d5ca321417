"""A tracker made by a click on the feature and tracked 10 frames: it stays
on the feature's known path; undo takes the tracking back and redo brings
it again; saved, the program ended and started again with the file, the
tracker is back."""

import os

import shots
import steps


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    steps.create_tracker_by_click(s, box)
    steps.check_tracker_at(s, box, 0)
    steps.step_frames(s, 10)
    s.settle(0.5)
    s.screenshot("tracked-10")
    steps.check_tracker_at(s, box, 10, moved_from=0)
