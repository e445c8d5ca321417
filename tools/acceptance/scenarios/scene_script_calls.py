"""A tool script from the Script menu asks the scene object for the template
tags, a monitor the display does not have and the script catalogue, and
shows what it found through Scene.BatcherMessage: outside a batch run that
is a message box."""

import os

import steps
from qmacc import Failure, texts_in

TOOL = """//TAMSELT Scene Object Check
Scene.BatcherMessage(("tags " #Scene.TemplateTags() " far " Scene.mon3Size " listed " (#Scene.Tools() > 0)))
"""


def run(s):
    scripts = os.path.join(s.work, "extra-scripts")
    os.makedirs(scripts)
    with open(os.path.join(scripts, "sceneobject.tms"), "w") as f:
        f.write(TOOL)
    s.env["QUILLMERE_SCRIPT_PATH"] = scripts
    steps.first_start(s)
    s.menu("Script", "Scene Object Check")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=30, what="the batcher message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot("message")
    want = "Batcher Message: tags 36 far {0,0} listed 1"
    if want not in shown:
        raise Failure("the message box shows %r, not %r" % (shown, want))
    s.press_button("OK")
    s.settle(0.5)
    if any("Batcher Message" in t for t in texts_in(s.application())):
        raise Failure("the message box is still shown")
    steps.quit_program(s)
