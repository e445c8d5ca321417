"""Escape in Shot > Image Preprocessor keeps nothing: on a saved scene, the
window opened and left by Escape leaves no undo step "Image Preprocessor"
and no edited mark in the title, so Quit asks nothing."""

import os

import shots
import steps
from qmacc import Failure


def run(s):
    steps.first_start(s)
    steps.new_scene_with_shot(s, shots.make_sequence(os.path.join(s.files, "seq")))
    steps.save_scene_as(s, os.path.join(s.files, "kept.qmf"))
    if steps.main_window(s).startswith("*"):
        raise Failure("the saved scene's title shows the edited mark (see %s)" % s.screenshot("saved"))
    holder, _ = steps.open_preprocessor(s)
    s.activate(s.wait_window(steps.PREPROCESSOR))
    s.key("Escape")
    s.wait_no_window(steps.PREPROCESSOR, seconds=30)
    s.settle(1)
    title = steps.main_window(s)
    if title.startswith("*"):
        raise Failure("the title reads %r after Escape (see %s)" % (title, s.screenshot("title")))
    undo = steps.undo_item(s)
    if steps.PREPROCESSOR in undo:
        raise Failure("Edit > Undo offers %r after Escape" % undo)
    steps.quit_program(s)
