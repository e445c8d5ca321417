"""Shot > Stereo Geometry opens the floating "Camera-Camera Stereo Geometry"
panel over a plain (not stereo) shot, its channel rows and More button in
place;
Window > Stereo Locking, the same command, closes it again."""

import os

import shots
import steps

TITLE = "Camera-Camera Stereo Geometry"


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Shot", "Stereo Geometry")
    panel = s.wait_window(TITLE)
    s.find_named("push button", "Vergence", seconds=30)
    s.find_named("push button", "More...", seconds=30)
    s.settle(0.5)
    s.screenshot("stereo-geometry")
    s.activate(panel)
    s.menu("Window", "Stereo Locking")
    s.wait_no_window(TITLE)
    steps.quit_program(s, save="No")
