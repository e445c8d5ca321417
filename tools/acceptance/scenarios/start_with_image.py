"""Started with an image file as its start file, the program reaches the
main window with the empty scene: the command line opens scene files,
scripts and mesh imports; any other file is left to File > New."""

import os

import shots
import steps
from qmacc import Failure


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"), 2)
    title = steps.first_start(s, first)
    if os.path.basename(first) in title:
        raise Failure("the image on the command line became a shot: %s" % title)
    steps.quit_program(s)
