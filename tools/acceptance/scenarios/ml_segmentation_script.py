"""A tool script from the Script menu makes the scene object's segmentation
and mask-propagation objects for the camera, places a prompt, asks for a
frame's mask and a file name, and shows what it got through
Scene.BatcherMessage. The staged model plug-in answers: without target
configurations it lists no models; a copy of the staged program with an
interactive-segmentation configuration beside its plug-in lists its one
model, whose tiny networks (tools/gen-ml-testmodels) lie in its models
folder, and makes the mask; with a new scene on a PNG sequence a second
tool script segments frame 1 from a click at the centre and writes the
mask: the answer is 1 and the mask's disc is centred on the click. The copy
also carries the tiny mask-propagation networks and their configuration: a
third tool script propagates a keyframe mask read from a file over frames
0 to 2 and writes each frame's mask, which holds the keyframe's rectangle.
The
program stays up and the machine-learning cache folder is emptied when it
quits."""

import glob
import json
import os
import shutil
import subprocess

import shots
import steps
from qmacc import Failure, image_rgb, texts_in

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "gen-ml-testmodels")

TOOL = """//TAMSELT Mask ML Check
s = Scene.MLObjectSegmentation(Obj[1])
s.Setup(0)
s.AddPositivePoint("a", Point(0, 0), 1)
p = Scene.MLMaskPropagation(Obj[1], 2)
Scene.BatcherMessage(("seg " typeof(s) " models " #s.SubModels() " points " s.PositivePointCount(1) " mask " s.AnalyzeFrame(1) " threads " p.threads " file " p.MaskFilenameForFrame("/out/mask.0001.png", "", 41, 1)))
"""


PROPAGATE = """//TAMSELT Mask ML Propagate
p = Scene.MLMaskPropagation(Obj[1], 0)
p.Setup(0)
p.propagationBaseFrame = 0
k = Scene.ReadImage("%(mask)s")
p.SetMaskKeyframes([k])
p.filename = "%(out)s/prop.0001.png"
a = p.AnalyzeFrame(0)
p.filename = "%(out)s/prop.0002.png"
a = a + p.AnalyzeFrame(1)
p.filename = "%(out)s/prop.0003.png"
a = a + p.AnalyzeFrame(2)
Scene.BatcherMessage(("prop " a " models " #p.SubModels()))
"""

# The keyframe's rectangle in the shot's 320 x 240 frames, on the grid of
# the tiny networks' 16-pixel blocks at their 1024 x 512 exec size (5 x 7.5
# pixels here), which they carry unchanged.
RECT = (100, 60, 220, 180)



def mask_tool(name, mask=None):
    """The tool script Script > "Mask ML `name`": the mask of frame 1 for a
    click at the frame's centre, written to the file `mask` where one is
    given; its message says "<name in lower case> mask <the answer> loaded
    <whether the model loaded>"."""
    return ("//TAMSELT Mask ML %s\n"
            "s = Scene.MLObjectSegmentation(Obj[1])\n" % name +
            ('s.filename = "%s"\n' % mask if mask else "") +
            's.Setup(0)\n'
            's.AddPositivePoint("a", Point(0, 0), 1)\n'
            'Scene.BatcherMessage(("%s mask " s.AnalyzeFrame(1) " loaded " s.ModelLoaded()))\n' % name.lower())


CONFIG = {"availableModels": [{"modelType": "sam", "modelId": "sam_test", "modelDisplayName": "SAM Test",
                                "modelDescription": "A segmentation model for the acceptance run",
                                "params": {"archId": "hiera_large", "padding": 0, "execH": 256, "execW": 256,
                                           "encoder_filename": "sam/enc_hiera_large_p0",
                                           "decoder_filename": "sam/dec_hiera_large_p0"}}]}


def copy_with_segmentation(s):
    """The program folder (Quillmere/Quillmere.app/Contents/MacOS/quillmere)
    copied whole, with the segmentation configuration and its tiny networks
    beside the copy's plug-in; the copy's program becomes the session's.
    The copy's models folder."""
    staged = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(s.program))))
    copy = os.path.join(s.work, "copy", os.path.basename(staged))
    shutil.copytree(staged, copy, symlinks=True)
    models = os.path.join(copy, "support", "ml_sdk", "models")
    os.makedirs(models, exist_ok=True)
    with open(os.path.join(models, "interactive_segmentation_config.json"), "w") as f:
        json.dump(CONFIG, f)
    made = subprocess.run(["/usr/bin/python3", GENERATOR, "--sam", models], capture_output=True, text=True,
                          timeout=120)
    if made.returncode != 0:
        raise Failure("the segmentation networks were not written: " + made.stderr[-500:])
    s.program = os.path.join(copy, os.path.relpath(s.program, staged))
    return models


def failed_segmentation(s, item, tool, spoil, message, said, what):
    """The tool script `tool` run as Script > `item` on a new scene, in a
    copy of the program whose segmentation model spoil(models) has spoiled
    (returning the file it spoiled): the failed segmentation's `message`
    dismissed, the spoiled file and the status line that starts `said`."""
    scripts = os.path.join(s.work, "extra-scripts")
    os.makedirs(scripts)
    with open(os.path.join(scripts, "mask.tms"), "w") as f:
        f.write(tool)
    s.env["QUILLMERE_SCRIPT_PATH"] = scripts
    spoiled = spoil(copy_with_segmentation(s))
    steps.first_start(s)
    steps.new_scene_with_shot(s, shots.make_sequence(os.path.join(s.work, "shot")))
    s.menu("Script", item)
    steps.dismiss_alert(s, message, what="the failed segmentation's message", seconds=120)
    label = s.find(lambda a: a.getRoleName() == "label" and a.name.startswith(said), seconds=20, what=what)
    s.screenshot("status-line")
    return spoiled, label.name


def check_message(s, models, shot, mask):
    s.menu("Script", "Mask ML Check")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=60, what="the batcher message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot(shot)
    want = ("Batcher Message: seg QilObjectSegmentation models %d points 1 mask %d threads 2 "
            "file /out/mask.0042.png" % (models, mask))
    if want not in shown:
        raise Failure("the message box shows %r, not %r" % (shown, want))
    s.press_button("OK")
    s.settle(0.5)


def check_disc(s, mask_file):
    """The second tool on the new scene's shot: answer 1 and a disc around
    the click at the centre (159.5, 119.5) of the 320 x 240 frames."""
    s.menu("Script", "Mask ML Disc")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=120, what="the disc message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot("disc-message")
    if "Batcher Message: disc mask 1 loaded 1" not in shown:
        raise Failure("the message box shows %r, not the mask of frame 1" % shown)
    s.press_button("OK")
    s.settle(0.5)
    if not os.path.exists(mask_file):
        raise Failure("no mask file was written")
    w, h, rgb = image_rgb(mask_file)
    if (w, h) != (shots.WIDTH, shots.HEIGHT):
        raise Failure("the mask is %d x %d" % (w, h))
    total = sx = sy = 0
    for y in range(h):
        for x in range(w):
            v = rgb[3 * (y * w + x)]
            total += v
            sx += v * x
            sy += v * y
    if total < 255 * 500:
        raise Failure("the mask holds almost nothing (%d)" % total)
    cx, cy = sx / total, sy / total
    if abs(cx - 159.5) > 1.5 or abs(cy - 119.5) > 1.5:
        raise Failure("the mask's disc is centred at (%.1f, %.1f), not at the click" % (cx, cy))
    if rgb[0] != 0 or rgb[3 * (w * h - 1)] != 0:
        raise Failure("the mask reaches the frame's corners")


def check_cache_emptied(s):
    if not os.path.isdir(os.path.join(s.user, "MLCache")):
        raise Failure("the MLCache folder itself went")
    if os.listdir(os.path.join(s.user, "MLCache")):
        raise Failure("MLCache still holds %r after quitting" % os.listdir(os.path.join(s.user, "MLCache")))


def tiny_propagation_models(models):
    """The generator's mask-propagation networks into `models`/qt, and their
    configuration; the staged conversion models are already there."""
    made = subprocess.run(["/usr/bin/python3", GENERATOR, "--qt", models], capture_output=True, text=True,
                          timeout=300)
    if made.returncode != 0:
        raise Failure("the mask-propagation networks were not written: " + made.stderr[-800:])
    subs = {name: {"learned": False, "model_supports_dynamic_shapes": True, "override_dynamic_shapes": False,
                   "shapes_depend_on": []}
            for name in ("get_pos_enc", "get_readout", "f", "ot", "me", "oe", "get_masks", "get_masks_aa",
                         "get_mask_others", "rle_encoder", "rle_decoder", "mask_colorizer")}
    subs["qe"] = {"learned": False, "model_supports_dynamic_shapes": False, "shapes_depend_on": ["h", "w"]}
    subs["md"] = {"learned": True, "model_supports_dynamic_shapes": True, "override_dynamic_shapes": True,
                  "shapes_depend_on": ["h4", "w4"]}
    config = {"availableModels": [{"modelType": "qt", "modelId": "tiny", "modelDisplayName": "Tiny",
                                   "modelDescription": "Carries masks unchanged",
                                   "params": {"execShapes": [[512, 1024]], "tMax": 4, "pMax": 2, "objsMax": 3,
                                              "submodelsInfo": subs}}]}
    with open(os.path.join(models, "mask_propagation_config.json"), "w") as f:
        json.dump(config, f)


def write_mask(path):
    x0, y0, x1, y1 = RECT
    rows = bytearray()
    for y in range(shots.HEIGHT):
        for x in range(shots.WIDTH):
            rows += b"\xff\xff\xff" if x0 <= x < x1 and y0 <= y < y1 else b"\0\0\0"
    ppm = b"P6\n%d %d\n255\n" % (shots.WIDTH, shots.HEIGHT) + bytes(rows)
    out = subprocess.run(["convert", "ppm:-", "-colorspace", "Gray", "-type", "Grayscale", path], input=ppm,
                         capture_output=True, timeout=30)
    if out.returncode != 0:
        raise Failure("convert could not write the mask")


def check_propagation(s):
    """On the scene of the disc check, whose shot is 320 x 240."""
    out = os.path.join(s.work, "prop-masks")
    os.makedirs(out)
    write_mask(os.path.join(s.work, "key-mask.png"))
    s.menu("Script", "Mask ML Propagate")
    steps.dismiss_alert(s, "Batcher Message: prop 3 models 1", what="the propagation message", seconds=120)
    s.screenshot("propagated")
    written = sorted(glob.glob(os.path.join(out, "*.png")))
    if len(written) != 3:
        raise Failure("the masks written are %r, not three" % written)
    x0, y0, x1, y1 = RECT
    for path in written:
        w, h, rgb = image_rgb(path)
        if (w, h) != (shots.WIDTH, shots.HEIGHT):
            raise Failure("%s is %d x %d" % (path, w, h))
        # Inside and outside the rectangle, two pixels from its edges.
        for x, y, on in ((x0 + 2, y0 + 2, True), (x1 - 3, y1 - 3, True), (x0 - 3, y0 + 5, False),
                         (x1 + 2, y1 - 5, False), (x0 + 5, y0 - 3, False), (x1 - 5, y1 + 2, False),
                         ((x0 + x1) // 2, (y0 + y1) // 2, True), (5, 5, False)):
            value = rgb[3 * (y * w + x)]
            if (value > 127) != on:
                lit = [i // 3 for i in range(0, len(rgb), 3) if rgb[i] > 127]
                raise Failure("%s at (%d, %d) is %d; %d pixels lit, first %r last %r" % (
                    path, x, y, value, len(lit), [(i % w, i // w) for i in lit[:1]], [(i % w, i // w) for i in lit[-1:]]))


def run(s):
    scripts = os.path.join(s.work, "extra-scripts")
    os.makedirs(scripts)
    with open(os.path.join(scripts, "maskml.tms"), "w") as f:
        f.write(TOOL)
    with open(os.path.join(scripts, "maskprop.tms"), "w") as f:
        f.write(PROPAGATE % {"out": os.path.join(s.work, "prop-masks"), "mask": os.path.join(s.work, "key-mask.png")})
    mask_file = os.path.join(s.work, "masks", "disc.png")
    os.makedirs(os.path.dirname(mask_file))
    with open(os.path.join(scripts, "maskdisc.tms"), "w") as f:
        f.write(mask_tool("Disc", mask_file))
    s.env["QUILLMERE_SCRIPT_PATH"] = scripts
    # Left over from an earlier run: gone once the program has quit.
    leftover = os.path.join(s.user, "MLCache", "old", "features.bin")
    os.makedirs(os.path.dirname(leftover))
    with open(leftover, "w") as f:
        f.write("stale")
    steps.first_start(s)
    check_message(s, 0, "message", 0)
    steps.quit_program(s)
    check_cache_emptied(s)

    models = copy_with_segmentation(s)
    tiny_propagation_models(models)
    first = shots.make_sequence(os.path.join(s.work, "shot"))
    s.start()
    steps.main_window(s)
    check_message(s, 1, "message-copy", 1)
    steps.new_scene_with_shot(s, first)
    check_disc(s, mask_file)
    check_propagation(s)
    steps.quit_program(s, save="No")
    check_cache_emptied(s)
