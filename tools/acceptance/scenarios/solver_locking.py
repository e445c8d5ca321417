"""Window > Solver Locking opens the Hard and Soft Lock Controls window for
the shot's camera (its title names the camera); "Rot" locks the three
rotation axes at the frame as one undo step named "All Rotation locks", and
the same menu item closes the window."""

import os
import re

from qmacc import deadline_loop, run_tool
import shots
import steps

TITLE = "Hard and Soft Lock Controls - "


def lock_windows(s):
    out = run_tool(["xdotool", "search", "--onlyvisible", "--name", "^%s" % re.escape(TITLE)], env=s.env)
    return out.stdout.split()


def wait_lock_window(s, shown):
    what = "the lock controls window to %s" % ("open" if shown else "close")
    for _ in deadline_loop(30, what):
        s.check_alive()
        if bool(lock_windows(s)) == shown:
            return


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Solver Locking")
    wait_lock_window(s, True)
    rot = s.find_named("push button", "Rot", seconds=30)
    s.screenshot("solver-locking")
    s.click_element(rot)
    for _ in deadline_loop(20, "the undo step 'All Rotation locks'"):
        s.check_alive()
        if "All Rotation locks" in steps.undo_item(s):
            break
    s.screenshot("solver-locking-rot")
    s.menu("Window", "Solver Locking")
    wait_lock_window(s, False)
    steps.quit_program(s, save="No")
