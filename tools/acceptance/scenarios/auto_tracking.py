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
    s.menu("Window", "Feature")
    s.settle(0.5)
    controls = steps.docked_panel_controls(s, 16, "the feature panel")
    for step in (BLIPS_ALL_FRAMES, LINK_FRAMES, PEEL_ALL):
        s.click_element(controls[step])
        s.settle(2)
    s.menu("Window", "Trackers")
    s.menu("View", "Rewind")
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    s.settle(0.5)
    s.screenshot("peeled")
    steps.check_tracker_at(s, box, 0)
    steps.step_frames(s, 10)
    s.settle(0.5)
    s.screenshot("frame-10")
    steps.check_tracker_at(s, box, 10, moved_from=0)

    s.menu("Window", "Floating Solver Output")
    s.wait_window("Solver Output")
    s.screenshot("solver-output")
    steps.quit_program(s, save="No")
