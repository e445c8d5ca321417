"""Shot > Change Shot Images on a scene with a shot: the lens-workflow
question answered "Other", then the file chooser takes a second sequence
and its settings dialog follows; the main window then names the new images
and Edit > Undo names the step "Change Shot Images"."""

import os

import shots
import steps

WORKFLOW = "Lens Workflow Assistant for Changing Images"


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    second = shots.make_sequence(os.path.join(s.files, "second"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Shot", "Change Shot Images")
    dialog = s.find(lambda a: a.getRoleName() == "frame" and a.name == WORKFLOW, seconds=30,
                    what="the lens workflow question")
    other = s.find(lambda a: a.getRoleName() == "radio button" and a.name.startswith("Other"), dialog, 20,
                   "its choice Other")
    s.click_element(other)
    s.settle(0.3)
    s.press_button("OK")
    s.wait_no_window(WORKFLOW)
    steps.shot_file_and_settings(s, second)
    steps.wait_undo_step(s, "Change Shot Images")
    s.screenshot("images-changed")
    steps.quit_program(s, save="No")
