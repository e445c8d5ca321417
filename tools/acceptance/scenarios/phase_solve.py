"""A Solve phase added from the phase view's menu of new phases (Solver >
Solve) over a scene with a shot: its box is drawn where the menu opened and
the step is the one Edit > Undo offers; "Run this" runs the solver through
it, which fails for want of trackers ("Cancelled") and is cancelled, leaving
the phase drawn and its step the last."""

import os

from qmacc import Failure, deadline_loop
import shots
import steps

PHASE_VIEW = "Phase View"


def differs(a, b):
    return sum(abs(p - q) for p, q in zip(a, b)) > 30


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Floating Phase View")
    view = s.wait_window(PHASE_VIEW)
    s.activate(view)
    s.settle(1.0)
    x, y, w, h = s.geometry(view)
    cx, cy = x + w // 2, y + h // 2
    before = s.grab()
    probes = [(cx + dx, cy + dy) for dx in (-12, 0, 12) for dy in (-6, 0, 6)]

    s.click(cx, cy, button=3)
    steps.choose_from_popup(s, "Solver", "Solve")
    for _ in deadline_loop(20, "the new Solve phase to be drawn"):
        s.check_alive()
        after = s.grab()
        changed = [p for p in probes if differs(before.pixel(*p), after.pixel(*p))]
        if len(changed) >= len(probes) // 2:
            break
    s.screenshot("solve-phase-added")
    if "Create new phase" not in steps.undo_item(s):
        raise Failure("no undo step of a new phase (see %s)" % s.screenshot("undo"))

    # Used once: its own right-click menu runs it through the solver. The
    # shot has no trackers yet, so the solve fails and says why; the
    # dialog's title then reads "Cancelled".
    s.click(cx, cy, button=3)
    steps.choose_from_popup(s, "Run this")
    steps.cancel_failed_solve(s, "solve-phase-run")
    if not s.windows(PHASE_VIEW):
        raise Failure("the phase view went away with the run (see %s)" % s.screenshot("after-run"))
    still = s.grab()
    if sum(differs(before.pixel(*p), still.pixel(*p)) for p in probes) < len(probes) // 2:
        raise Failure("the Solve phase is no longer drawn after its run (see %s)" % s.screenshot("after-run"))
    s.screenshot("after-run")
    # The failed solve was cancelled; the new phase stays the last step.
    if "Create new phase" not in steps.undo_item(s):
        raise Failure("the run left another undo step (see %s)" % s.screenshot("undo"))
    steps.quit_program(s, save="No")
