"""Another program rewrites the open scene's file before Ctrl+S: the save
asks before writing over it. A saved scene (one tracker) is changed (Ctrl+A,
Delete) while another program saves the same scene file anew; Ctrl+S brings
the question, answered No: the save chooser takes another name, the scene is
saved there and the other program's file is left as it wrote it. The same
again on the new file, answered Yes: the scene is written over it. The
scene's own last write is then saved by Ctrl+S without a question."""

import gzip
import os

import sessionends
import steps
from qmacc import Failure, deadline_loop, showing, texts_in

QUESTION = "was changed on the disk since this scene was opened or saved"


def another_program_saves(path):
    """The scene file saved again by another program: the same scene packed
    anew (other bytes), written beside it and renamed over it."""
    with open(path, "rb") as f:
        scene = gzip.decompress(f.read())
    theirs = gzip.compress(scene, compresslevel=1)
    with open(path + ".theirs", "wb") as f:
        f.write(theirs)
    os.rename(path + ".theirs", path)
    return theirs


def save_by_key(s):
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    s.settle(0.3)
    s.key("ctrl+s")


def answer_question(s, path, button):
    alert = s.find(lambda a: a.getRoleName() == "alert" and QUESTION in " ".join(texts_in(a)),
                   seconds=30, what="the question before writing over %s" % path)
    text = " ".join(texts_in(alert))
    if path not in text:
        raise Failure("the question does not name %s: %r" % (path, text))
    s.screenshot("question-" + button)
    s.settle(0.2)
    s.press_button(button)
    for _ in deadline_loop(20, "the question to close"):
        s.check_alive()
        if not showing(alert):
            break


def title_unmarked(s, name):
    for _ in deadline_loop(30, "the title naming %s without its edited mark" % name):
        s.check_alive()
        title = steps.main_window(s)
        if not title.startswith("*") and name in title:
            return
        s.settle(0.3)


def run(s):
    base = sessionends.saved_scene(s, "base.qmf")
    theirs = another_program_saves(base)
    sessionends.change(s)
    save_by_key(s)
    answer_question(s, base, "No")
    chooser = s.find(lambda a: a.getRoleName() == "file chooser", seconds=30, what="the save chooser")
    s.settle(0.3)
    other = os.path.join(s.files, "mine.qmf")
    steps.type_path(s, chooser, other, "ctrl+a")
    steps.press_to_close(s, chooser, "Save")
    steps.wait_until(s, lambda: os.path.exists(other), 30, "the scene saved as %s" % other)
    title_unmarked(s, "mine")
    if sessionends.read(base) != theirs:
        raise Failure("%s is not as the other program wrote it" % base)

    # Yes writes over it.
    theirs = another_program_saves(other)
    steps.answer_autosave(s, seconds=0.5)
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    s.settle(0.3)
    s.key("ctrl+z")  # a change again: the trackers back
    steps.main_window(s, title_prefix="*")
    save_by_key(s)
    answer_question(s, other, "Yes")
    title_unmarked(s, "mine")
    mine = sessionends.read(other)
    if mine == theirs:
        raise Failure("%s still holds the other program's file after Yes" % other)
    sessionends.check_kept(other, "the save written over it")

    # The scene's own last write: no question.
    sessionends.change(s)
    save_by_key(s)
    title_unmarked(s, "mine")
    if sessionends.read(other) == mine:
        raise Failure("Ctrl+S did not save the scene's own file again")
    steps.quit_program(s)
