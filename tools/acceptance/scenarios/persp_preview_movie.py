"""The floating perspective view's right-click "Preview Movie" over a scene
with a three-frame shot: the "Preview Movie Settings" dialog, its "..."
choosing an MP4 movie, and Start rendering every frame of the shot at its
size; the dialog closes itself when the render ends."""

import os
import subprocess

import shots
import steps
from qmacc import Failure, texts_in

PERSPECTIVE = "Perspective Window"
DIALOG = "Preview Movie Settings"


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"), frames=3)
    out = os.path.join(s.files, "out")
    os.makedirs(out, exist_ok=True)
    target = os.path.join(out, "prv.mp4")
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
    steps.wait_until(s, lambda: os.path.exists(target), 60, "the preview movie")
    s.wait_no_window(DIALOG, seconds=60)
    # The first undo step may bring the auto-save question.
    try:
        s.find(lambda a: a.getRoleName() == "alert" and "auto-save" in " ".join(texts_in(a)), seconds=3,
               what="the auto-save question")
        s.press_button("No")
        s.settle(0.5)
    except Failure:
        pass
    probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height,nb_read_frames", "-of", "csv=p=0", target],
                           capture_output=True, text=True, timeout=60)
    got = probe.stdout.strip()
    want = "%d,%d,3" % (shots.WIDTH, shots.HEIGHT)
    if got != want:
        raise Failure("ffprobe reads %r of the preview movie, not %r (width, height, frames)" % (got, want))
    s.screenshot("rendered")
    steps.quit_program(s, save="No")
