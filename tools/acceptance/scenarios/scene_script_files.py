"""A tool script from the Script menu makes a flex with five seed points and
re-spaces it, makes a note and finds it by name, writes and reads back a
JSON file, lists its folder and form-encodes a text, and shows what it found
through Scene.BatcherMessage (a message box outside a batch run)."""

import json
import os

import steps
from qmacc import Failure, texts_in

TOOL = """//TAMSELT Scene Files Check
f = new Flex
s = f.seed
for (i = 0; i < 5; i++) p = new s f.seed[i + 1] = Vector(i, 0, 0) end
f.EquiSpace(3)
n = new Note
k = Note[n.nm]
w = Scene.WriteJSON("%(json)s", ["flex": f.nm, "way": #f.way])
d = Scene.ReadJSON("%(json)s")
l = Scene.ReadDirectory("%(folder)s/*")
Scene.BatcherMessage(("flex " d["flex"] " way " d["way"] " note " (k == n) " listed " #l " enc " Scene.HTTP_Encode("a b&c")))
"""


def run(s):
    scripts = os.path.join(s.work, "extra-scripts")
    os.makedirs(scripts)
    out = os.path.join(s.work, "out")
    os.makedirs(out)
    path = os.path.join(out, "flex.json")
    with open(os.path.join(scripts, "scenefiles.tms"), "w") as f:
        f.write(TOOL % {"json": path, "folder": out})
    s.env["QUILLMERE_SCRIPT_PATH"] = scripts
    steps.first_start(s)
    s.menu("Script", "Scene Files Check")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=30, what="the batcher message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot("message")
    want = "Batcher Message: flex Flex1 way 3 note 1 listed 1 enc a+b%26c"
    if want not in shown:
        raise Failure("the message box shows %r, not %r" % (shown, want))
    with open(path) as f:
        written = json.load(f)
    if written != {"flex": "Flex1", "way": 3}:
        raise Failure("the JSON file holds %r" % (written,))
    s.press_button("OK")
    s.settle(0.5)
    steps.quit_program(s, save="No")  # the script made a flex and a note
