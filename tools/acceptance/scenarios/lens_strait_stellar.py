"""The straight-line and rotation calibrations are reached from scripts: a
tool script from the Script menu makes the camera's straight-line solver,
gives it a bent line and reads its error, then makes the rotation solver of
a full turn on a shot without blips; Scene.BatcherMessage shows that the
bent line has an error and that the turn asks for blips."""

import re

import os

import shots
import steps
from qmacc import Failure, texts_in

TOOL = "\n".join([
    "//TAMSELT Straight And Turning",
    "s = Obj[1].Strait()",
    "s.lensfov = 60",
    "s.SetLensType(1, 16)",
    "s.AddLine()",
    "s.AddPoint(Point(-0.5, 0))",
    "s.AddPoint(Point(0, 0.02))",
    "s.AddPoint(Point(0.5, 0))",
    "t = Obj[1].Stellar()",
    "t.goes360 = 1",
    'Scene.BatcherMessage(("bent " (s.LineErr(0) > 0) " px " (s.RMSErr() > 1) " turn " t.Setup()))',
    "",
])


def run(s):
    steps.use_script_folder(s, {"straitstellar.tms": TOOL})
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Script", "Straight And Turning")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=60, what="the batcher message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot("message")
    if not re.search(r"Batcher Message: bent 1 px 1 turn Blips are required!", shown):
        raise Failure("the message box shows %r" % shown)
    s.press_button("OK")
    s.settle(0.5)
    steps.quit_program(s, save="No")
