"""In a copy of the staged program whose interactive-segmentation
configuration names its decoder by 40,000 letters and whose
mask-propagation network raises an error of 100,000 letters: a tool script
segmenting frame 1 and another propagating a keyframe mask each get 0 from
the Script menu, the program stays up (each text once ended it, the status
line's regular expression recursing once per letter), and the status line
shows the start of each, cut to at most 1,000 bytes with an ellipsis."""

import json
import os
import shutil
import subprocess
import tempfile

import steps
from qmacc import Failure
from scenarios.ml_segmentation_script import (GENERATOR, PROPAGATE, failed_segmentation, mask_tool,
                                              tiny_propagation_models, write_mask)

NAME_LETTERS = 40000
ERROR_LETTERS = 100000
MOST_BYTES = 1000


def long_texts(s, models):
    """The copy's decoder renamed, its propagation network replaced by one
    that raises, and the propagation tool beside the segmentation's; the
    configuration's path."""
    config = os.path.join(models, "interactive_segmentation_config.json")
    with open(config) as f:
        named = json.load(f)
    named["availableModels"][0]["params"]["decoder_filename"] = "sam/" + "x" * NAME_LETTERS
    with open(config, "w") as f:
        json.dump(named, f)
    tiny_propagation_models(models)
    with tempfile.TemporaryDirectory() as made:
        run = subprocess.run(["/usr/bin/python3", GENERATOR, "--failing", made], capture_output=True, text=True,
                             timeout=300)
        if run.returncode != 0:
            raise Failure("the failing networks were not written: " + run.stderr[-500:])
        shutil.copyfile(os.path.join(made, "failing", "qt_f_raise_%d.pt" % ERROR_LETTERS),
                        os.path.join(models, "qt", "qt_f.pt"))
    out = os.path.join(s.work, "prop-masks")
    os.makedirs(out)
    key = os.path.join(s.work, "key-mask.png")
    write_mask(key)
    with open(os.path.join(s.work, "extra-scripts", "maskprop.tms"), "w") as f:
        f.write(PROPAGATE % {"out": out, "mask": key})
    return config


def check_cut(said, start):
    """`said` starts with `start`, holds the letters and is cut."""
    if (not said.startswith(start) or "x" * 10 not in said or not said.endswith("\u2026") or
            len(said.encode()) > MOST_BYTES):
        raise Failure("the status line says %r ... %r (%d bytes)" % (said[:300], said[-40:], len(said.encode())))


def run(s):
    _, said = failed_segmentation(s, "Mask ML Long", mask_tool("Long"), lambda models: long_texts(s, models),
                                  "Batcher Message: long mask 0 loaded 0", "Error loading model: sam/x",
                                  "the status line naming the decoder")
    check_cut(said, "Error loading model: sam/xxxxxxxxxx")
    s.menu("Script", "Mask ML Propagate")
    steps.dismiss_alert(s, "Batcher Message: prop 0 models 1", what="the failed propagation's message",
                        seconds=120)
    start = "Error running model qt/qt_f : "
    label = s.find(lambda a: a.getRoleName() == "label" and a.name.startswith(start), seconds=20,
                   what="the status line naming the propagation network")
    s.screenshot("status-line-propagation")
    check_cut(label.name, start)
    if os.listdir(os.path.join(s.work, "prop-masks")):
        raise Failure("the failed propagation wrote %r" % os.listdir(os.path.join(s.work, "prop-masks")))
    steps.quit_program(s, save="No")
