"""A tool script from the Script menu makes the scene object's segmentation
and mask-propagation objects for the camera, places a prompt, asks for a
frame's mask and a file name, and shows what it got through
Scene.BatcherMessage. The staged model plug-in answers: without target
configurations it lists no models; a copy of the staged program with an
interactive-segmentation configuration beside its plug-in lists its one
model. No model type renders yet, so no mask is made; the program stays up
and the machine-learning cache folder is emptied when it quits."""

import json
import os
import shutil

import steps
from qmacc import Failure, texts_in

TOOL = """//TAMSELT Mask ML Check
s = Scene.MLObjectSegmentation(Obj[1])
s.Setup(0)
s.AddPositivePoint("a", Point(0, 0), 1)
p = Scene.MLMaskPropagation(Obj[1], 2)
Scene.BatcherMessage(("seg " typeof(s) " models " #s.SubModels() " points " s.PositivePointCount(1) " mask " s.AnalyzeFrame(1) " threads " p.threads " file " p.MaskFilenameForFrame("/out/mask.0001.png", "", 41, 1)))
"""


CONFIG = {"availableModels": [{"modelType": "sam", "modelId": "sam_test", "modelDisplayName": "SAM Test",
                                "modelDescription": "A segmentation model for the acceptance run"}]}


def check_message(s, models, shot):
    s.menu("Script", "Mask ML Check")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=60, what="the batcher message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot(shot)
    want = ("Batcher Message: seg QilObjectSegmentation models %d points 1 mask 0 threads 2 "
            "file /out/mask.0042.png" % models)
    if want not in shown:
        raise Failure("the message box shows %r, not %r" % (shown, want))
    s.press_button("OK")
    s.settle(0.5)


def check_cache_emptied(s):
    if not os.path.isdir(os.path.join(s.user, "MLCache")):
        raise Failure("the MLCache folder itself went")
    if os.listdir(os.path.join(s.user, "MLCache")):
        raise Failure("MLCache still holds %r after quitting" % os.listdir(os.path.join(s.user, "MLCache")))


def run(s):
    scripts = os.path.join(s.work, "extra-scripts")
    os.makedirs(scripts)
    with open(os.path.join(scripts, "maskml.tms"), "w") as f:
        f.write(TOOL)
    s.env["QUILLMERE_SCRIPT_PATH"] = scripts
    # Left over from an earlier run: gone once the program has quit.
    leftover = os.path.join(s.user, "MLCache", "old", "features.bin")
    os.makedirs(os.path.dirname(leftover))
    with open(leftover, "w") as f:
        f.write("stale")
    steps.first_start(s)
    check_message(s, 0, "message")
    steps.quit_program(s)
    check_cache_emptied(s)

    # The program folder (Quillmere/Quillmere.app/Contents/MacOS/quillmere)
    # copied whole, with one configuration beside the copy's plug-in.
    staged = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(s.program))))
    copy = os.path.join(s.work, "copy", os.path.basename(staged))
    shutil.copytree(staged, copy, symlinks=True)
    models = os.path.join(copy, "support", "ml_sdk", "models")
    os.makedirs(models, exist_ok=True)
    with open(os.path.join(models, "interactive_segmentation_config.json"), "w") as f:
        json.dump(CONFIG, f)
    s.program = os.path.join(copy, os.path.relpath(s.program, staged))
    s.start()
    steps.main_window(s)
    check_message(s, 1, "message-copy")
    steps.quit_program(s)
    check_cache_emptied(s)
