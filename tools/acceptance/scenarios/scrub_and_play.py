"""Scrub and play: a new shot's time bar shows the whole shot, and so does
Reset Time Bar, so a click on it shows that frame; the trackers panel's
Play runs to the end of the shot."""

import os
import time

import shots
import steps
from qmacc import Failure

PLAY = 6  # the trackers panel's Play button, in its template's order


def click_frame(s, bar, frame, frames):
    x, y, w, h = bar
    s.click(x + (frame + 0.5) * w / frames, y + h // 2)


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    bar = steps.time_bar_area(s)

    click_frame(s, bar, 15, shots.FRAMES)
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    s.settle(0.5)
    s.screenshot("frame-15")
    steps.check_feature(s, box, 15)

    s.menu("View", "Reset Time Bar")
    s.settle(0.5)
    click_frame(s, bar, 12, shots.FRAMES)
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    s.settle(0.5)
    steps.check_feature(s, box, 12)

    # With the trackers panel open, playback runs to the end of the
    # playback range (the whole shot) and stops there.
    click_frame(s, bar, 2, shots.FRAMES)
    s.menu("Window", "Trackers")
    s.settle(0.5)
    s.click_element(steps.tracker_panel_controls(s)[PLAY])
    s.settle(3)
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    last = shots.FRAMES - 1
    # A loaded program plays slowly: the last frame is waited for, and must
    # still show a second later.
    end = time.monotonic() + 30
    while True:
        s.settle(0.5)
        shown = steps.feature_frame(s, box, range(shots.FRAMES))
        if shown == last or time.monotonic() > end:
            break
    s.settle(1.0)
    s.screenshot("played")
    if shown != last or steps.feature_frame(s, box, range(shots.FRAMES)) != last:
        raise Failure("Play from frame 2 did not end on frame %d" % last)
    steps.quit_program(s, save="No")
