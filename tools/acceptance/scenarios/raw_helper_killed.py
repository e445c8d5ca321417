"""A camera-raw helper killed during playback: after File > New with an R3D
clip decoded by r3dhost (over the test library that plays the RED SDK, in a
staged copy that carries it), Play runs and the helper is killed; playback
goes on past the frames decoded so far, which cannot be had, and the status
line keeps saying that the helper stopped, what those frames show (the last
good picture, which the camera view holds) and how to get them back (the
playback rate does not cover it). Shot > Flush Shot Cache opens the
shot again: a new helper starts, the camera view shows the decoded frame
and the words are gone."""

import os
import signal
import time

from qmacc import Failure, deadline_loop
import steps

from scenarios.new_r3d_clip import new_scene_with_r3d_clip
from scenarios.play_bar import PLAY, play_bar

STOPPED = ("The R3D helper (r3dhost) has stopped: its frames past the cache show the last good "
           "picture until the shot is opened again with Shot > Flush Shot Cache.")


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


def kill_the_helper(s, name="r3dhost"):
    """Kills the program's one helper `name` and waits until it is collected."""
    helpers = helpers_of(s.proc.pid, name)
    if len(helpers) != 1:
        raise Failure("expected one %s of the program, found %r" % (name, helpers))
    os.kill(helpers[0], signal.SIGKILL)
    # The program collects its helper's exit: the id is gone soon after.
    for _ in deadline_loop(20, "the killed helper to be collected"):
        if helpers[0] not in helpers_of(s.proc.pid, name):
            break
        time.sleep(0.2)


def status_shows(s, text, seconds=1):
    """Whether the status line shows `text` within `seconds`."""
    try:
        s.find(lambda a: a.getRoleName() == "label" and a.name == text, seconds=seconds,
               what="the status line's message")
        return True
    except Failure:
        return False


def status_says(s, text, seconds, each=None):
    """Waits until the status line shows `text`, calling each(s), when
    given, at every look."""
    for _ in deadline_loop(seconds, "the status line to say %r" % text):
        s.check_alive()
        if each:
            each(s)
        if status_shows(s, text):
            return


def status_stops_saying(s, text, seconds):
    """Waits until the status line no longer shows `text`."""
    for _ in deadline_loop(seconds, "the status line to stop saying %r" % text):
        s.check_alive()
        if not status_shows(s, text, seconds=0.5):
            return
        time.sleep(0.5)


def run(s):
    box = new_scene_with_r3d_clip(s, frames=20)

    s.click_element(play_bar(s)[PLAY])
    s.settle(0.5)
    kill_the_helper(s)
    status_says(s, STOPPED, 30)
    # Twice the playback rate's report period and more than a message's
    # hold: the words stand while the frames past those decoded fail.
    end = time.monotonic() + 10
    while time.monotonic() < end:
        s.check_alive()
        if not status_shows(s, STOPPED, seconds=3):
            s.screenshot("words-gone")
            raise Failure("the status line stopped saying the helper stopped while its frames are black")
        time.sleep(1.0)
    s.screenshot("helper-stopped")
    s.click_element(play_bar(s)[PLAY])
    s.settle(0.5)
    # What the words say: past the cache the view keeps the last good picture.
    if steps.feature_frame(s, box, range(20)) is None:
        s.screenshot("no-good-picture")
        raise Failure("past the cache the camera view shows no decoded picture")

    s.menu("Shot", "Flush Shot Cache")
    # Playback stopped on some frame: whichever it is, it is decoded again.
    for _ in deadline_loop(30, "the camera view to show a decoded frame"):
        s.check_alive()
        if steps.feature_frame(s, box, range(20)) is not None:
            break
        s.settle(0.5)
    status_stops_saying(s, STOPPED, 30)
    if len(helpers_of(s.proc.pid, "r3dhost")) != 1:
        raise Failure("no new r3dhost after the shot was opened again")
    s.screenshot("decoded-again")
    steps.quit_program(s, save="No")
