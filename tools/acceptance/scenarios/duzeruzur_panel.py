"""A DuzeRuzur phase added from the phase view's menu of new phases
(DuzeRuzur > DuzeRuzur); its "Details" button in the Phase panel opens the
detailed panel titled after the phase, whose "Set End frame" stores the
current frame as one undo step named "Set output start frame"."""

import os

from qmacc import Failure, deadline_loop
import shots
import steps

PHASE_VIEW = "Phase View"


def is_panel(a):
    return (a.getRoleName() in ("dialog", "frame") and a.name.startswith("DuzeRuzur ")
            and a.name.endswith(" Settings") and a.name != "DuzeRuzur Phase Settings")


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Floating Phase View")
    view = s.wait_window(PHASE_VIEW)
    s.activate(view)
    s.settle(1.0)
    x, y, w, h = s.geometry(view)
    s.click(x + w // 2, y + h // 2, button=3)
    steps.choose_from_popup(s, "DuzeRuzur", "DuzeRuzur")
    for _ in deadline_loop(20, "the new phase's undo step"):
        s.check_alive()
        if "Create new phase" in steps.undo_item(s):
            break

    # The floating view opens over the panels' column: set it aside.
    s.run_xdotool("windowmove", str(view), "800", "400")
    s.settle(0.5)
    s.menu("Window", "Phase")
    details = s.find_named("push button", "Details", seconds=30)
    s.screenshot("duzeruzur-phase-panel")
    s.click_element(details)
    try:
        panel = s.find(is_panel, seconds=30, what="the detailed DuzeRuzur panel")
    except Failure:
        raise Failure("Details opened no panel showing the phase (see %s)" % s.screenshot("details"))
    s.settle(0.5)
    s.screenshot("duzeruzur-details")

    # Used once: the output range's end from the current frame.
    s.click_element(s.find_named("push button", "Set End frame", root=panel))
    for _ in deadline_loop(20, "the end frame's undo step"):
        s.check_alive()
        if "Set output start frame" in steps.undo_item(s):
            break
    s.screenshot("end-frame-set")

    steps.quit_program(s, save="No")
