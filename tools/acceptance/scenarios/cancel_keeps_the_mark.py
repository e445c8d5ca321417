"""A dialog opened on the scene and cancelled leaves the edited mark as it
was. On a saved scene Shot > Edit Shot, once its settings show, leaves the
title unmarked, and Escape leaves it so; Help > Install Updated, with no
update to be had here, says "Nothing available to install". After a change
(the title marked) Edit Shot and its Escape leave the mark on, and Quit
asks whether to save the scene."""

import sessionends
import steps
from qmacc import Failure, deadline_loop, showing, texts_in

SETTINGS = "Settings"


def settings_frame(s):
    return s.find(lambda a: a.getRoleName() == "frame" and SETTINGS in a.name and showing(a), seconds=30,
                  what="the shot settings")


def edit_shot_and_escape(s, marked):
    """Edit Shot opened and cancelled by Escape: the title's mark is as it
    was all along."""
    s.menu("Shot", "Edit Shot")
    frame = settings_frame(s)
    s.settle(1.0)
    if steps.main_window(s).startswith("*") != marked:
        raise Failure("with Edit Shot open the title reads %r (see %s)"
                      % (steps.main_window(s), s.screenshot("edit-shot-open")))
    s.key("Escape")
    for _ in deadline_loop(20, "the shot settings to close"):
        s.check_alive()
        if not showing(frame):
            break
    s.settle(1.0)
    if steps.main_window(s).startswith("*") != marked:
        raise Failure("after Edit Shot's Escape the title reads %r (see %s)"
                      % (steps.main_window(s), s.screenshot("edit-shot-cancelled")))


def nothing_to_install(s):
    s.menu("Help", "Install Updated")
    alert = s.find(lambda a: a.getRoleName() == "alert" and showing(a), seconds=30,
                   what="what Install Updated says")
    said = " ".join(texts_in(alert))
    if "Nothing available to install" not in said:
        raise Failure("Install Updated said %r" % said)
    s.press_button("OK")
    for _ in deadline_loop(20, "the message to close"):
        s.check_alive()
        if not showing(alert):
            break


def run(s):
    sessionends.saved_scene(s, "marks.qmf")
    steps.main_window(s, contains="marks")
    if steps.main_window(s).startswith("*"):
        raise Failure("the saved scene's title is marked")
    edit_shot_and_escape(s, marked=False)
    nothing_to_install(s)
    sessionends.change(s)
    edit_shot_and_escape(s, marked=True)
    steps.quit_program(s, save="No")
