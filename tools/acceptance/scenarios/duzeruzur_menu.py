"""Shot > DuzeRuzur on a new scene without phases: a DuzeRuzur phase is made
and selected as one undo step named "Create new DuzeRuzur", and the detailed
DuzeRuzur panel opens showing it."""

import os

from qmacc import Failure, deadline_loop
import shots
import steps


def is_panel(a):
    return (a.getRoleName() in ("dialog", "frame") and a.name.startswith("DuzeRuzur ")
            and a.name.endswith(" Settings") and a.name != "DuzeRuzur Phase Settings")


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Shot", "DuzeRuzur")
    for _ in deadline_loop(20, "the new DuzeRuzur phase's undo step"):
        s.check_alive()
        if "Create new DuzeRuzur" in steps.undo_item(s):
            break
    try:
        s.find(is_panel, seconds=30, what="the detailed DuzeRuzur panel")
    except Failure:
        raise Failure("Shot > DuzeRuzur opened no panel showing the new phase (see %s)"
                      % s.screenshot("no-panel"))
    s.settle(0.5)
    s.screenshot("duzeruzur-from-shot-menu")
    steps.quit_program(s, save="No")
