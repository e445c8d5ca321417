"""A Set Horizon phase added from the phase view's menu of new phases
(Coordinates > Set Horizon) shows its parameters in the Phase panel; its
"Store trackers" button, pressed with no trackers selected, refuses with the
phase's own message and stores nothing: the new phase stays the last undo
step."""

import os

from qmacc import Failure, deadline_loop, find_in, showing, texts_in
import shots
import steps

PHASE_VIEW = "Phase View"
STORE = "Store trackers"
MESSAGE_ROLES = ("alert", "dialog")
REFUSAL = "There must be exactly two trackers selected on the active camera, nothing stored."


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
    steps.choose_from_popup(s, "Coordinates", "Set Horizon")
    for _ in deadline_loop(20, "the new phase's undo step"):
        s.check_alive()
        if "Create new phase" in steps.undo_item(s):
            break

    # The floating view opens over the panels' column: set it aside.
    s.run_xdotool("windowmove", str(view), "800", "400")
    s.settle(0.5)
    s.menu("Window", "Phase")
    store = s.find_named("push button", STORE, seconds=30)
    s.screenshot("horizon-phase-panel")
    s.click_element(store)
    try:
        alert = s.find(lambda a: a.getRoleName() in MESSAGE_ROLES and REFUSAL in " ".join(texts_in(a)),
                       seconds=20, what="the phase's refusal")
    except Failure:
        raise Failure("the store did not refuse with the phase's message (see %s)" % s.screenshot("store"))
    s.screenshot("refused")
    s.settle(0.2)
    s.click_element(s.find_named("push button", "OK", root=alert))
    for _ in deadline_loop(20, "the message to close"):
        s.check_alive()
        if find_in(s.application(), lambda a: a.getRoleName() in MESSAGE_ROLES and showing(a) and
                   REFUSAL in " ".join(texts_in(a))) is None:
            break
    if "Create new phase" not in steps.undo_item(s):
        raise Failure("the refused store left an undo step (see %s)" % s.screenshot("undo"))
    steps.quit_program(s, save="No")
