"""A colour-map file in the script folder whose TITLE differs from its file
name: a tool script from the Script menu that names the map by its title
maps a colour through it before anything has read the file (the title once
named nothing, and the colour came back unchanged), and by its file name
too."""

import re

import steps
from qmacc import Failure, texts_in

# Every cell red: whatever goes in comes out (1, 0, 0).
CUBE = 'TITLE "Warm look"\nLUT_3D_SIZE 2\n' + "1 0 0\n" * 8

TOOL = """//TAMSELT Colour Map Title
t = Scene.mapColor(Vector(0.2, 0.4, 0.6), "Warm look")
f = Scene.mapColor(Vector(0.2, 0.4, 0.6), "warm")
Scene.BatcherMessage(sprintf("title %g %g %g file %g %g %g", t.x, t.y, t.z, f.x, f.y, f.z))
"""


def run(s):
    steps.use_script_folder(s, {"warm.cube": CUBE, "colourtitle.tms": TOOL})
    steps.first_start(s)
    s.menu("Script", "Colour Map Title")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=60, what="the batcher message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot("message")
    m = re.search(r"title (\S+) (\S+) (\S+) file (\S+) (\S+) (\S+)", shown)
    if not m:
        raise Failure("the message box shows %r" % shown)
    if [float(v) for v in m.groups()] != [1, 0, 0, 1, 0, 0]:
        raise Failure("the colour through the map by title and by file name: %r" % shown)
    s.press_button("OK")
    s.settle(0.5)
    steps.quit_program(s)
