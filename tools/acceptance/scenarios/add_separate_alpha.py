"""Shot > Add Separate Alpha on a new scene's shot: the file chooser takes
one image of a matte sequence beside the shot, the question whether to
configure for a binary matte is answered No, and Edit > Undo then names the
step "Set separate alpha sequence"."""

import os

import shots
import steps


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    matte = shots.make_sequence(os.path.join(s.files, "matte"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Shot", "Add Separate Alpha")
    steps.choose_file(s, matte)
    steps.answer_matte_question(s)
    steps.wait_undo_step(s, "Set separate alpha sequence")
    s.screenshot("alpha-added")
    steps.quit_program(s, save="No")
