"""A backup that cannot be made is said: with Backup when saving checked in
Edit > Edit Preferences, a FIFO sits where the scene's backup goes
(scene.qmf.bac). File > Save saves the scene and a message says the
backup could not be made and why, and the FIFO is left as it is."""

import os
import stat

import shots
import steps
from qmacc import Failure, extents, find_all, showing
from scenarios.chooser_typed_path import new_shot

TITLE = "Preferences"


def check_backup_when_saving(s):
    """Found by the dialog's search, as its list is long, and checked."""
    s.menu("Edit", "Edit Preferences")
    frame = s.find(lambda a: a.getRoleName() == "frame" and a.name == TITLE, seconds=30,
                   what="the Preferences dialog")
    s.settle(0.5)
    field = min((a for a in find_all(frame, lambda a: a.getRoleName() == "text")),
                key=lambda a: (extents(a)[1], extents(a)[0]))
    s.click_element(field)
    s.type_text("Backup when saving")
    s.press_button("Search")
    s.settle(0.5)
    box = s.find(lambda a: a.getRoleName() == "check box" and a.name == "Backup when saving" and showing(a),
                 frame, 30, "the check box 'Backup when saving'")
    s.click_element(box)
    s.settle(0.3)
    s.screenshot("backup-checked")
    s.press_button("OK")
    s.wait_no_window(TITLE)


def run(s):
    shot = shots.make_sequence(os.path.join(s.files, "seq"))
    scene = os.path.join(s.files, "scene.qmf")
    backup = scene + ".bac"
    steps.first_start(s)
    new_shot(s, shot, lambda: s.key("Return"), "Return after the typed shot")
    check_backup_when_saving(s)
    steps.save_scene_as(s, scene)
    os.mkfifo(backup)
    before = os.stat(scene).st_mtime_ns
    s.menu("File", "Save")
    text = steps.expect_message(s, "The backup %s could not be made" % backup, "backup-not-made")
    if "no file" not in text or "saved without it" not in text:
        raise Failure("the message does not say why, or that the scene is saved: %r" % text)
    steps.wait_until(s, lambda: os.stat(scene).st_mtime_ns != before, 30, "the scene saved")
    if not stat.S_ISFIFO(os.lstat(backup).st_mode):
        raise Failure("the FIFO at the backup's name was not left as it was")
    steps.quit_program(s)
