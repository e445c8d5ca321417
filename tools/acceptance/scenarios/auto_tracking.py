"""Automatic tracking from the Feature panel: blips on all frames, linked
and peeled into trackers, which follow the feature's known path; Solver
Output opens as its own window."""

import os

import shots
import steps

# Controls of the feature panel, in its template's order.
BLIPS_ALL_FRAMES, LINK_FRAMES, PEEL_ALL = 5, 9, 11


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    controls = steps.feature_panel(s)
    for step in (BLIPS_ALL_FRAMES, LINK_FRAMES, PEEL_ALL):
        s.click_element(controls[step])
        s.settle(2)
    s.menu("Window", "Trackers")
    steps.trackers_follow_feature(s, box)

    s.menu("Window", "Floating Solver Output")
    s.wait_window("Solver Output")
    s.screenshot("solver-output")
    steps.quit_program(s, save="No")
