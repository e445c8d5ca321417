"""In a copy of the staged program whose NNModels folder holds a small
feature-detection network and whose inference back end is a library of
another kind (the system's zlib under the back end's name): choosing the
network on the Feature panel and pressing "Blips all frames" ends with the
status line saying the run failed and why, never a run's times ("Blipping:
0.005 sec (4436.7 fps)" once)."""

import os
import shutil

import shots
import steps
from qmacc import Failure
from scenarios.older_feature_detection import BLIPS_ALL_FRAMES, choose_network, copy_with_network

FOREIGN = "/usr/lib/x86_64-linux-gnu/libz.so.1"
FAILED = "Blipping failed: "


def status_line(s, start, seconds):
    """The status line's text once it begins with `start`, else None."""
    try:
        label = s.find(lambda a: a.getRoleName() == "label" and a.name.startswith(start), seconds=seconds,
                       what="the status line saying %r" % start)
    except Failure:
        return None
    return label.name


def run(s):
    copy_with_network(s)
    backend = os.path.join(steps.staged_folder(s), "support", "ml_sdk", "libNerovaEngine_coreml.so")
    if not os.path.isfile(backend):
        raise Failure("the copy has no back end at %s" % backend)
    os.remove(backend)
    shutil.copyfile(FOREIGN, backend)
    os.chmod(backend, 0o755)
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.empty_shot_presets(s)
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    steps.camera_view_shows(s, first)
    controls = steps.feature_panel(s)
    choose_network(s, controls)
    s.click_element(controls[BLIPS_ALL_FRAMES])
    text = status_line(s, FAILED, 60)
    s.screenshot("blips-failed")
    if text is None:
        said = status_line(s, "Blipping: ", 1)
        raise Failure("the status line does not say the run failed%s" % (": %r" % said if said else ""))
    if "Could not find dynamic library main function" not in text or backend not in text:
        raise Failure("the status line does not say why: %r" % text)
    steps.quit_program(s, save="No")
