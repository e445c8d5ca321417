"""With the assistant started from Window > Parlune (empty user folder) and
linked, its close box puts its window away and Window > Parlune brings the
same window back; the Solver panel's Go! hands the solve to it, and the
assistant runs it: the solve of an automatically tracked shot finishes (its undo
step "3-D solver" stands in Edit > Undo). Quitting the main program then
ends the assistant it started: the chat window goes."""

import os

import shots
import steps
from qmacc import Failure, deadline_loop, showing
from scenarios.parlune_chat import CHAT


def run(s):
    first = shots.make_field_sequence(os.path.join(s.files, "field"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    steps.track_automatically(s)
    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(3.0)  # linked: its snooping link is taken
    # Linked, its close box only puts it away; Window > Parlune (past the
    # four seconds in which a second choice counts as the first) brings the
    # same assistant's window back.
    steps.focus_chat_input(s, chat)
    s.key("alt+F4")
    s.wait_no_window(CHAT, seconds=20)
    s.settle(2.0)
    s.menu("Window", "Parlune")
    if s.wait_window(CHAT, seconds=20) != chat:
        raise Failure("Window > Parlune did not bring the linked assistant's window back")
    # The first change's auto-save question may be up by now; it would
    # hold the menus shut.
    steps.answer_autosave(s, seconds=1)
    s.menu("Window", "Solver")
    s.settle(2)
    go = s.find(lambda a: a.getRoleName() == "push button" and a.name == "Go!" and showing(a), seconds=20,
                what="the Solver panel's Go!")
    s.click_element(go)
    # In the Solver room the solver dialog closes by itself once solved,
    # perhaps before it is looked for: the solve's undo step says it ended.
    shown = False
    for _ in deadline_loop(240, "the solve the assistant ran to end"):
        s.check_alive()
        if s.windows(steps.SOLVE_FAILED):
            raise Failure("the solve failed (see %s)" % s.screenshot("solve-failed"))
        if s.windows(steps.SOLVER_DIALOG):
            if not shown:
                s.screenshot("solving")
            shown = True
            s.settle(1)
            continue
        steps.answer_autosave(s, seconds=0.5)
        if "3-D solver" in steps.undo_item(s):
            break
        s.settle(1)
    s.screenshot("solved")
    steps.quit_program(s, save="No")
    try:
        s.wait_no_window(CHAT, seconds=30)
    except Failure:
        s.screenshot("assistant-stays")
        raise
