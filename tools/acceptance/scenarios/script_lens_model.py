"""With Window > Advanced Lens Controls open on the Classic lens model, a
tool script from the Script menu gives the camera lens model 4: the panel
closes and opens again as the new model's, "Radial + Squash Solver
Controls". Edit > Undo takes the run back and the Classic model's panel
opens again."""

import os

from qmacc import Failure, deadline_loop
import shots
import steps

TITLE = "Advanced Lens Controls"
TOOL = """//TAMSELT Lens Model Four
Obj[1].lenstype = 4
"""


FOUR = "Radial + Squash Solver Controls"


def wait_swap(s, shown, gone, what):
    for _ in deadline_loop(30, what):
        s.check_alive()
        if s.windows(shown) and not s.windows(gone):
            return


def run(s):
    steps.use_script_folder(s, {"lensmodel.tms": TOOL})
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", TITLE)
    s.wait_window(TITLE, seconds=30)
    s.find_named("check box", "Rolling Shutter", seconds=30)
    s.menu("Script", "Lens Model Four")
    wait_swap(s, FOUR, TITLE, "the panel of lens model 4")
    s.find_named("push button", "READ OR CRY", seconds=10)
    s.screenshot("model-four")
    s.menu("Edit", "Undo*")
    wait_swap(s, TITLE, FOUR, "the Classic panel after Undo")
    s.find_named("check box", "Rolling Shutter", seconds=30)
    s.screenshot("classic-again")
    if steps.undo_item(s).startswith("Undo Lens Model Four"):
        raise Failure("Edit > Undo still offers the script's run")
    steps.quit_program(s, save="No")
