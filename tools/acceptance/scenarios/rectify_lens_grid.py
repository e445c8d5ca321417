"""Shot > Rectify Lens Grid runs the tool script of its name: with a user's
"Rectify Lens Grid script" in the script folder, choosing the item runs it
(its batcher message shows); the program goes on afterwards."""

import os

import shots
import steps
from qmacc import Failure, texts_in

ITEM = "Rectify Lens Grid"
TOOL = "\n".join([
    "//TAMSELT Rectify Lens Grid script",
    'Scene.BatcherMessage("rectify tool ran")',
    "",
])


def run(s):
    steps.use_script_folder(s, {"rectify.tms": TOOL})
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Shot", ITEM)
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=60, what="the tool's message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot("tool-ran")
    if "rectify tool ran" not in shown:
        raise Failure("the message box shows %r" % shown)
    s.press_button("OK")
    s.settle(0.5)
    s.menu("Shot", "Edit Shot")
    s.settle(1.0)
    s.key("Escape")
    s.settle(0.5)
    steps.quit_program(s, save="No")
