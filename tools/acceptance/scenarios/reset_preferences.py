"""Edit > Reset Preferences after the sensor width's unit was switched to
inches in Edit > Edit Preferences: its question answered OK puts the
factory unit back and saves it at once; the Workflow Presets Manager's
Undo takes the reset back (after the step its own opening made), and the
inches are saved again at the end."""

import os

import steps
from qmacc import Failure, deadline_loop
from scenarios import edit_preferences

QUESTION = "Reset preferences to factory defaults?"
MANAGER = "Workflow Presets Manager"
INCHES, MILLIMETRES = 25.4, 1


def wait_saved(s, value, what):
    for _ in deadline_loop(20, what):
        s.check_alive()
        if edit_preferences.saved_units(s) == value:
            return


def run(s):
    steps.first_start(s)
    s.menu("Edit", "Edit Preferences")
    s.find(lambda a: a.getRoleName() == "frame" and a.name == edit_preferences.TITLE, seconds=30,
           what="the Preferences dialog")
    s.settle(0.5)
    s.press_button("mm")
    s.settle(0.3)
    s.press_button("OK")
    s.wait_no_window(edit_preferences.TITLE)
    wait_saved(s, INCHES, "inches saved in the user's preset file")

    s.menu("Edit", "Reset Preferences")
    alert = s.find(lambda a: a.getRoleName() == "alert" and QUESTION in " ".join(steps.texts_in(a)),
                   seconds=20, what="the question %r" % QUESTION)
    s.screenshot("reset-question")
    s.settle(0.2)
    s.press_button("OK")
    wait_saved(s, MILLIMETRES, "the factory unit saved by the reset")
    s.screenshot("after-reset")

    s.menu("Edit", "Manage Workflow Presets")
    s.find(lambda a: a.getRoleName() == "frame" and a.name == MANAGER, seconds=30, what="the presets manager")
    s.settle(0.5)
    s.screenshot("manager")
    # The manager's opening keeps its window's state as a step of its own,
    # after the reset: Undo takes that back first, then the reset.
    for _ in range(2):
        s.press_button("Undo")
        s.settle(0.5)
    s.screenshot("undone")
    s.press_button("OK")
    s.wait_no_window(MANAGER)
    # Undone in the store; the program saves its preferences as it ends.
    steps.quit_program(s)
    if edit_preferences.saved_units(s) != INCHES:
        raise Failure("after Undo the unit saved at the end is %r, not inches" %
                      edit_preferences.saved_units(s))
