"""A camera-raw helper killed with a clip open: after File > New with an R3D
clip decoded by r3dhost (over the test library that plays the RED SDK, in a
staged copy that carries it), the helper is killed; the next frame cannot be
decoded and the status line says, once, that the helper stopped and how to
get the frames back. Shot > Flush Shot Cache opens the shot again: a new
helper starts and the camera view shows the decoded frame."""

import os
import signal
import time

from qmacc import Failure, deadline_loop
import steps

from scenarios.new_r3d_clip import new_scene_with_r3d_clip

STOPPED = ("The R3D helper (r3dhost) has stopped: its frames show black until the shot is "
           "opened again with Shot > Flush Shot Cache.")


def helpers_of(pid, name):
    """The process ids of the program's children called `name`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        # "pid (comm) state ppid ...": comm may hold spaces, so split after it.
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        if comm == name and ppid == pid:
            found.append(int(entry))
    return found


def status_says(s, text, seconds):
    """Waits until the status line shows `text`."""
    for _ in deadline_loop(seconds, "the status line to say %r" % text):
        s.check_alive()
        try:
            s.find(lambda a: a.getRoleName() == "label" and a.name == text, seconds=1,
                   what="the status line's message")
            return
        except Failure:
            pass


def run(s):
    box = new_scene_with_r3d_clip(s)

    helpers = helpers_of(s.proc.pid, "r3dhost")
    if len(helpers) != 1:
        raise Failure("expected one r3dhost of the program, found %r" % helpers)
    os.kill(helpers[0], signal.SIGKILL)
    # The program collects its helper's exit: the id is gone soon after.
    for _ in deadline_loop(20, "the killed helper to be collected"):
        if helpers[0] not in helpers_of(s.proc.pid, "r3dhost"):
            break
        time.sleep(0.2)
    steps.step_frames(s, 1)
    status_says(s, STOPPED, 30)
    s.screenshot("helper-stopped")

    s.menu("Shot", "Flush Shot Cache")
    steps.check_feature(s, box, 1, seconds=30)
    if len(helpers_of(s.proc.pid, "r3dhost")) != 1:
        raise Failure("no new r3dhost after the shot was opened again")
    s.screenshot("decoded-again")
    steps.quit_program(s, save="No")
