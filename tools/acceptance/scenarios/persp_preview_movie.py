"""The floating perspective view's right-click "Preview Movie" over a scene
with a three-frame shot: the "Preview Movie Settings" dialog, its "..."
choosing a PNG sequence, and Start rendering every frame of the shot at its
size; the dialog closes itself when the render ends."""

import os

import shots
import steps
from qmacc import Failure, image_rgb

PERSPECTIVE = "Perspective Window"
DIALOG = "Preview Movie Settings"


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"), frames=3)
    out = os.path.join(s.files, "out")
    os.makedirs(out, exist_ok=True)
    target = os.path.join(out, "prv_0001.png")
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Floating Perspective")
    view = s.wait_window(PERSPECTIVE)
    s.settle(1.0)
    x, y, w, h = s.geometry(view)
    # The first left click asks once about Maya-style navigation.
    s.click(x + w // 2, y + int(h * 0.8))
    steps.answer_alert(s, "Quillmere Perspective View", "No")
    s.settle(0.5)
    s.click(x + w // 2, y + int(h * 0.8), button=3)
    steps.choose_from_popup(s, "Preview Movie")
    s.wait_window(DIALOG)
    s.settle(0.5)
    s.press_button("...")
    chooser = s.find(lambda a: a.getRoleName() == "file chooser", seconds=30, what="the output chooser")
    s.settle(0.3)
    steps.type_path(s, chooser, target, "ctrl+a")
    s.press_button("Save")
    s.settle(0.5)
    s.screenshot("settings")
    s.press_button("Start")
    frames = [os.path.join(out, "prv_%04d.png" % n) for n in (1, 2, 3)]
    steps.wait_until(s, lambda: all(os.path.exists(f) for f in frames), 60, "the three preview frames")
    s.wait_no_window(DIALOG)
    for f in frames:
        fw, fh, _ = image_rgb(f)
        if (fw, fh) != (shots.WIDTH, shots.HEIGHT):
            raise Failure("%s is %d x %d, not the shot's %d x %d" % (f, fw, fh, shots.WIDTH, shots.HEIGHT))
    if os.path.exists(os.path.join(out, "prv_0004.png")):
        raise Failure("the preview wrote more frames than the shot has")
    s.screenshot("rendered")
    steps.quit_program(s, save="No")
