"""File > Import > Tracker Locations with a survey file whose second line
carries a name past 259 characters: one box names that line as cut, and
the import is one undoable step holding both points."""

import os

import steps
from qmacc import Failure


def run(s):
    path = os.path.join(s.files, "survey.txt")
    with open(path, "w") as f:
        f.write("1 2 3 Corner\n4 5 6 Roof edge " + "n" * 300 + "\n")
    steps.first_start(s)
    s.menu("File", "Import", "Tracker Locations")
    steps.choose_file(s, path)
    steps.dismiss_alert(s, "Line 2 is longer than 259 characters: its name was cut to fit the first 259.",
                        what="the import's report")
    undo = steps.undo_item_naming(s, "Tracker Location Import")
    if "Tracker Location Import" not in undo:
        raise Failure("Edit > Undo reads %r" % undo)
    s.screenshot("imported")
    steps.quit_program(s, save="No")
