"""On the older build, in a copy of the staged program whose NNModels
folder holds a small feature-detection network (tools/gen-ml-testmodels
--spots): the Feature panel's neural net list offers it, and choosing it
there is one undo step "Set Neural Net Model". "Blips all frames" then runs
the network directly from its graph model through our Core ML layer (the
shot's model takes the blip search over, so every blip is the network's),
and Link frames and Peel All make trackers that follow the moving feature.
With the model file gone, "Blips all frames" fails with the layer's
message, which the error log holds."""

import os
import subprocess

import shots
import steps
from qmacc import Failure, extents

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "gen-ml-testmodels")
# Controls of the feature panel, in its template's order.
NEURAL_NET, BLIPS_ALL_FRAMES, LINK_FRAMES, PEEL_ALL = 1, 5, 9, 11


def copy_with_network(s):
    """The staged copy with the network's model folder; the model file."""
    copy, program = steps.staged_copy(s)
    models = os.path.join(copy, "NNModels")
    made = subprocess.run(["/usr/bin/python3", GENERATOR, "--spots", models], capture_output=True, text=True,
                          timeout=120)
    if made.returncode != 0:
        raise Failure("the feature detection's network was not written: " + made.stderr[-500:])
    s.program = program
    return os.path.join(models, "spots", "spots.mlmodel")


def choose_network(s, controls):
    """The neural net list opened by a click: its current row, "(no neural
    net)", lies over the box and the network's row below it."""
    x, y, w, h = extents(controls[NEURAL_NET])
    s.click(x + w // 2, y + h // 2)
    s.settle(0.8)
    s.screenshot("neural-net-list")
    s.click(x + w // 2, y + h // 2 + round(h * 0.9))
    s.settle(0.5)
    named = steps.undo_item_naming(s, "Set Neural Net Model")
    if "Set Neural Net Model" not in named:
        raise Failure("choosing the network left the undo step %r" % named)


def error_lines(s):
    try:
        with open(os.path.join(s.user, "Quillmere_error_log.txt"), errors="replace") as f:
            return [l for l in f.read().splitlines() if "opening NNModel::" in l]
    except OSError:
        return []


def run(s):
    model = copy_with_network(s)
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.empty_shot_presets(s)
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    controls = steps.feature_panel(s)
    choose_network(s, controls)
    s.click_element(controls[BLIPS_ALL_FRAMES])
    named = steps.undo_item_naming(s, "Find Blips", seconds=60)
    if "Find Blips" not in named:
        raise Failure("Blips all frames left the undo step %r" % named)
    if error_lines(s):
        raise Failure("the network failed: %r" % error_lines(s))
    for step in (LINK_FRAMES, PEEL_ALL):
        s.click_element(controls[step])
        s.settle(2)
    s.menu("Window", "Trackers")
    steps.trackers_follow_feature(s, box)

    os.remove(model)
    # A minute after the new scene the auto-save question may be up.
    steps.answer_autosave(s, seconds=1)
    controls = steps.feature_panel(s)
    s.click_element(controls[BLIPS_ALL_FRAMES])
    steps.wait_until(s, lambda: error_lines(s), 60, "the layer's message in the error log")
    s.screenshot("model-missing")
    want = "Error[3] opening NNModel:: the model file %s cannot be read" % model
    if not any(want in l for l in error_lines(s)):
        raise Failure("the error log says %r, not %r" % (error_lines(s), want))
    steps.quit_program(s, save="No")
