"""Shortcuts on a German keyboard layout (`setxkbmap de`), where the keys
marked Z and Y trade the US layout's places: a tracker made by a click,
then Ctrl+Y (the key marked Y, where the US layout has Z) leaves it, Ctrl+Z
(the key marked Z, as the Edit menu shows the shortcut) takes it away, and
Ctrl+Shift+Z brings it back. The keys are typed as a user of that layout
types them: xdotool presses the key that bears each symbol on it."""

import os
import time

from qmacc import Failure, run_tool
import shots
import steps


def tracker_shown(s, box):
    return steps.overlay_pixels(s, box, *shots.feature_at(0)) >= 10


def wait_tracker(s, box, shown, what, seconds=20):
    end = time.monotonic() + seconds
    while tracker_shown(s, box) != shown:
        s.check_alive()
        if time.monotonic() > end:
            raise Failure("%s: the tracker is %s (see %s)"
                          % (what, "gone" if shown else "still there", s.screenshot("after-keys")))
        s.settle(0.3)


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    run_tool(["setxkbmap", "-display", s.display, "-layout", "de"], env=s.env)
    query = run_tool(["setxkbmap", "-display", s.display, "-query"], env=s.env).stdout
    if "de" not in query.split("layout:", 1)[-1].split("\n", 1)[0]:
        raise Failure("the display's layout is not German: %r" % query)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    steps.create_tracker_by_click(s, box)
    steps.check_tracker_at(s, box, 0)
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    s.key("ctrl+y")
    s.sync()
    s.settle(1.5)
    if not tracker_shown(s, box):
        raise Failure("Ctrl+Y on the German layout undid the tracker (see %s)" % s.screenshot("ctrl-y"))
    s.key("ctrl+z")
    s.sync()
    wait_tracker(s, box, False, "Ctrl+Z on the German layout")
    s.screenshot("undone")
    s.key("ctrl+shift+z")
    s.sync()
    wait_tracker(s, box, True, "Ctrl+Shift+Z on the German layout")
    s.screenshot("redone")
    run_tool(["setxkbmap", "-display", s.display, "-layout", "us"], env=s.env)
    steps.quit_program(s, save="No")
