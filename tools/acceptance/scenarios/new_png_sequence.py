"""New with a PNG sequence: the main window names the shot, and the camera
view shows its first frame as the file holds it."""

import os

import shots
import steps


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    steps.check_feature(s, box, 0)
    steps.quit_program(s, save="No")
