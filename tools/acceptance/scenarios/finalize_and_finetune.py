"""Finalize Trackers and the Fine-Tune Trackers panel with an empty user
folder, each used once: a tracker made by a click is finalized from the
Trackers panel's "Fin." button, whose dialog's OK leaves the step "Finalize
Trackers"; Track > Fine-tune trackers opens the panel, its Reset leaves
"Set fine-tune to factory", its Run fine-tunes under the progress dialog and
leaves "Fine Tune", and the command again closes the panel."""

import os

import shots
import steps
from qmacc import Failure

FINALIZE = "Finalize Trackers"
FINETUNE = "Fine-Tune Trackers"
PROGRESS = "Fine-Tuning in Progress"
# The Trackers panel's "Fin." button, in template order.
FINALIZE_BUTTON = 10
# The Fine-Tune Trackers panel's buttons, by their captions.
RUN, RESET = "Run", "Reset"


def dialog(s, title):
    """The window's controls by their names."""
    s.wait_window(title)
    s.settle(1.0)
    frame = s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == title, seconds=20,
                   what="the %s window" % title)
    return {c.name: c for c in steps.dialog_controls(frame)}


def expect_undo(s, name, shot):
    undo = steps.undo_item_naming(s, name)
    if name not in undo:
        raise Failure("Edit > Undo reads %r, not one for %r (see %s)" % (undo, name, s.screenshot(shot)))


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    steps.create_tracker_by_click(s, box)

    s.click_element(steps.tracker_panel_controls(s)[FINALIZE_BUTTON])
    controls = dialog(s, FINALIZE)
    s.screenshot("finalize")
    s.click_element(controls["OK"])
    s.wait_no_window(FINALIZE)
    s.settle(0.5)
    expect_undo(s, "Finalize Trackers", "finalized")

    s.menu("Track", "Fine-tune trackers")
    controls = dialog(s, FINETUNE)
    s.screenshot("fine-tune")
    s.click_element(controls[RESET])
    s.settle(0.5)
    expect_undo(s, "Set fine-tune to factory", "reset")
    s.activate(s.wait_window(FINETUNE))
    s.click_element(controls[RUN])
    # The pass over a short shot may end before the progress dialog is seen.
    s.settle(2.0)
    s.wait_no_window(PROGRESS, seconds=60)
    expect_undo(s, "Fine Tune", "fine-tuned")
    s.menu("Track", "Fine-tune trackers")
    s.wait_no_window(FINETUNE)
    steps.quit_program(s, save="No")
