"""A tool script from the Script menu asks the new scene's camera which
object's roto layer holds the image centre ("insideSplines"): the new
camera's own layer covers the whole frame, so the answer is the camera's
row, 0; it shows the answers through Scene.BatcherMessage."""

import os

import steps
from qmacc import Failure, texts_in

TOOL = """//TAMSELT Roto Inside Check
Scene.BatcherMessage(("inside " Obj[1].insideSplines(Point(0, 0))))
"""


def run(s):
    scripts = os.path.join(s.work, "extra-scripts")
    os.makedirs(scripts)
    with open(os.path.join(scripts, "rotoinside.tms"), "w") as f:
        f.write(TOOL)
    s.env["QUILLMERE_SCRIPT_PATH"] = scripts
    steps.first_start(s)
    s.menu("Script", "Roto Inside Check")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=30, what="the batcher message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot("message")
    want = "Batcher Message: inside 0"
    if want not in shown:
        raise Failure("the message box shows %r, not %r" % (shown, want))
    s.press_button("OK")
    s.settle(0.5)
    steps.quit_program(s)
