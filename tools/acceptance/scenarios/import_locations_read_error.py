"""File > Import > Tracker Locations of a 400-line survey file whose reads
answer EIO from the third on, as a failing disk or a share that drops
does (the program runs under strace, which makes the read system call
fail): one box names the file and the reason, and nothing is imported (no
undoable import). A copy whose reads do not fail is then imported in one
step."""

import os

import steps
from qmacc import Failure


def import_locations(s, path):
    s.menu("File", "Import", "Tracker Locations")
    steps.choose_file(s, path)


def run(s):
    path = os.path.join(s.files, "survey.txt")
    with open(path, "w") as f:
        for i in range(400):
            f.write("%.6f %.6f %.6f Survey point number %03d on the west wall\n" % (i * 0.25, i * 0.5, 1.5, i))
    steps.fail_reads(s, path, 3)
    steps.first_start(s)
    import_locations(s, path)
    steps.dismiss_alert(s, path + " could not be read (Input/output error): nothing was imported.",
                        what="the import's report")
    s.screenshot("read-failed")
    undo = steps.undo_item(s)
    if "Tracker Location Import" in undo:
        raise Failure("a failed read left an undoable import: Edit > Undo reads %r" % undo)
    # A file whose reads do not fail is taken whole: a copy of it.
    whole = os.path.join(s.files, "survey copy.txt")
    with open(path) as f, open(whole, "w") as g:
        g.write(f.read())
    import_locations(s, whole)
    undo = steps.undo_item_naming(s, "Tracker Location Import")
    if "Tracker Location Import" not in undo:
        raise Failure("the whole file imported nothing: Edit > Undo reads %r" % undo)
    s.screenshot("imported")
    steps.quit_program(s, save="No")
