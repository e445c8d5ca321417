"""What the user asked for and could not have is said: Window > Parlune
where the assistant is not installed (a copy of the program laid out without
it) names
the program that could not be run, and File > Batch Processing > Batch
Input Queue, with a plain file where the queue folder should be, names that
file; a shot's frame named at start, which the start does not open, is said
before the main window shows, and so is a folder named as the start file."""

import os

import shots
import steps
from qmacc import Failure
from scenarios.parlune_launch import staged_copy

PARLUNE = "Quillmere could not start Parlune: "
QUEUE = "Quillmere could not open the batch input queue: "


def run(s):
    queue = os.path.join(s.user, "BatchIn")
    with open(queue, "w") as f:
        f.write("not a folder\n")
    app, s.program = staged_copy(s, assistant=False)
    steps.first_start(s)

    s.menu("Window", "Parlune")
    text = steps.expect_message(s, PARLUNE, "parlune-missing")
    if "parlune could not be run (No such file or directory)" not in text:
        raise Failure("the message does not say why Parlune did not start: %r" % text)

    s.menu("File", "Batch Processing", "Batch Input Queue")
    text = steps.expect_message(s, QUEUE, "queue-unopenable")
    if queue not in text:
        raise Failure("the message does not name the queue's place: %r" % text)
    steps.quit_program(s)

    frame = shots.make_sequence(os.path.join(s.files, "seq"))
    s.start(frame)
    text = steps.expect_message(s, '"%s" was not opened:' % frame, "frame-not-opened")
    if "File > New" not in text:
        raise Failure("the message does not say how a shot is opened: %r" % text)
    steps.main_window(s)
    steps.quit_program(s)

    folder = os.path.join(s.files, "afolder.qmf")
    os.makedirs(folder)
    s.start(folder)
    steps.expect_message(s, '"%s" is a folder, not a file: it was not opened.' % folder, "folder-not-opened")
    steps.main_window(s)
    steps.quit_program(s)
