"""Save Sequence from an R3D shot whose helper was killed: a tool script
saves the shot's frames (Shot.Render, the dialog started at once). Past the
frames already decoded none can be had, so the save stops at the first of
them and the user is told which frame, why, and how many frames were kept;
the script gets 0, and no frame is written as the grey stand-in. The test
library decodes slowly, so the helper is killed before the clip is read
ahead."""

import os
import re

from qmacc import Failure, image_rgb, texts_in, Image
import steps

from scenarios.new_r3d_clip import new_scene_with_r3d_clip
from scenarios.raw_helper_killed import kill_the_helper

TOOL = """//TAMSELT Save After Kill
s = Shot[1]
s.renderFile = "%(folder)s/kept.0001.png"
s.renderSettings = "imp: 1,0,0,<>"
a = s.Render(0)
Scene.BatcherMessage(sprintf("render answered %%d", a))
"""

SAID = re.compile(r"Save Sequence stopped: Frame (\d+) could not be read: the R3D helper \(r3dhost\) "
                  r"has stopped\. (?:The (\d+) frames? written before it (?:was|were) kept|No frame was written)\.")


def run(s):
    folder = os.path.join(s.files, "saved")
    os.makedirs(folder, exist_ok=True)
    steps.use_script_folder(s, {"saveafterkill.tms": TOOL % {"folder": folder}})
    # Slow decodes: the helper dies before the clip is read ahead.
    s.env["QM_FAKER3D_DECODE_MS"] = "1500"
    new_scene_with_r3d_clip(s, frames=40)
    kill_the_helper(s)
    s.menu("Script", "Save After Kill")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=120, what="the Save Sequence message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    said = SAID.search(shown)
    if not said:
        raise Failure("Save Sequence's message is %r" % shown)
    s.screenshot("failure")
    s.press_button("OK")
    answer = s.find(lambda a: a.getRoleName() == "alert" and "render answered" in " ".join(texts_in(a)),
                    seconds=60, what="the script's message")
    print("PROBE", sorted(os.listdir(folder))[:5], len(os.listdir(folder)), [Image(*image_rgb(os.path.join(folder, n))).pixel(100, 100) for n in sorted(os.listdir(folder))[:40:5]])
    if "render answered 0" not in " ".join(texts_in(answer)):
        raise Failure("the script was told %r" % " ".join(texts_in(answer)))
    s.press_button("OK")
    kept = int(said.group(2) or 0)
    names = sorted(os.listdir(folder))
    if len(names) != kept:
        raise Failure("the message says %d frames were kept, the folder holds %r" % (kept, names))
    # Every frame kept is a decoded picture, not the flat missing-image grey.
    for name in names:
        image = Image(*image_rgb(os.path.join(folder, name)))
        colours = {image.pixel(x, y) for x in range(0, image.w, 16) for y in range(0, image.h, 16)}
        if len(colours) < 2:
            raise Failure("%s is one flat colour %r" % (name, colours))
    steps.quit_program(s, save="No")
