"""Shot > Add Shot on a scene with a shot: the file chooser takes a second
sequence, its settings dialog follows, the main window then names the new
shot (its camera is made active), and Edit > Undo names the step
"Add Shot"."""

import os

import shots
import steps


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    second = shots.make_sequence(os.path.join(s.files, "second"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Shot", "Add Shot")
    steps.shot_file_and_settings(s, second)
    steps.wait_undo_step(s, "Add Shot")
    s.screenshot("second-shot")
    steps.quit_program(s, save="No")
