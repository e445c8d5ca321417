"""A tool script from the Script menu asks the new scene's camera which
object's roto layer holds the image centre ("insideSplines"): the new
camera's own layer covers the whole frame, so the answer is the camera's
row, 0; it shows the answer through Scene.BatcherMessage."""

import steps
from qmacc import Failure

TOOL = """//TAMSELT Roto Inside Check
Scene.BatcherMessage(("inside " Obj[1].insideSplines(Point(0, 0))))
"""


def run(s):
    steps.tool_script_folder(s, "rotoinside.tms", TOOL)
    steps.first_start(s)
    shown = steps.batcher_message(s, "Roto Inside Check")
    want = "Batcher Message: inside 0"
    if want not in shown:
        raise Failure("the message box shows %r, not %r" % (shown, want))
    steps.quit_program(s)
