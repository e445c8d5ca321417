"""The lens master calibration tool is reached from scripts only: a tool
script from the Script menu makes the camera's grid solver, chooses a
rectilinear lens, writes a backward rectilinear map and a lens file, and
shows the lens type, the widest inscribed view and the output field of view
through Scene.BatcherMessage; both files are on disk afterwards."""

import os
import re

import shots
import steps
from qmacc import Failure, texts_in


def tool(folder):
    lin = os.path.join(folder, "linmap.exr")
    lni = os.path.join(folder, "master.lni")
    text = "\n".join([
        "//TAMSELT Lens Master Check",
        "g = Obj[1].Groovy()",
        "g.lensfov = 60",
        "g.SetLensType(1, 16)",
        "g.outfov = 50",
        'fov = g.SaveLinMap("%s", 64, 36, 0, "", 1, 64, 36)' % lin,
        'g.WriteLNI("Acceptance <lens>", "%s")' % lni,
        'Scene.BatcherMessage(("lens " g.lenstype " inscribe " g.MaxInscribe() " fov " fov))',
        "",
    ])
    return text, lin, lni


def run(s):
    out = os.path.join(s.work, "lens-out")
    os.makedirs(out)
    text, lin, lni = tool(out)
    steps.use_script_folder(s, {"lensmaster.tms": text})
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Script", "Lens Master Check")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=60, what="the batcher message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot("message")
    if not re.search(r"Batcher Message: lens 1 inscribe [0-9.]+ fov 0\.8726", shown):
        raise Failure("the message box shows %r" % shown)
    s.press_button("OK")
    s.settle(0.5)
    if not os.path.getsize(lin) > 0:
        raise Failure("no map was written")
    with open(lni) as f:
        first_line = f.readline()
    if first_line != '<Lens title="Acceptance &lt;lens&gt;">\n':
        raise Failure("the lens file starts %r" % first_line)
    steps.quit_program(s, save="No")
