"""Started with an image file as its start file, the program says it was
not opened and reaches the main window with the empty scene: the command
line opens scene files, scripts and mesh imports; any other file is left to
File > New."""

import os

import shots
import steps
from qmacc import Failure


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"), 2)
    s.start(first)
    steps.answer_terms(s)
    steps.answer_language(s)
    said = steps.main_window_past_unopened(s)
    if not any(first in text for text in said):
        raise Failure("the image not opened was not said: %r" % said)
    title = steps.main_window(s)
    if os.path.basename(first) in title:
        raise Failure("the image on the command line became a shot: %s" % title)
    steps.quit_program(s)
