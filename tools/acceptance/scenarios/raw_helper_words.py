"""A stopped camera-raw helper's words belong to its own shots: a scene
with an R3D shot and a Blackmagic RAW shot (Shot > Add Shot), decoded by
r3dhost and brawhost over the test libraries in a staged copy. With r3dhost
killed the status line names it; with brawhost killed too it names both.
Shot > Flush Shot Cache on the Blackmagic RAW shot starts a new brawhost:
the words then name r3dhost alone and keep doing so. File > New with a PNG
sequence leaves no shot without its helper: no helper words show, nor after
Flush Shot Cache on the PNG shot."""

import os
import time

from qmacc import Failure
import shots
import steps

from scenarios.new_braw_clip import write_braw
from scenarios.new_r3d_clip import write_r3d
from scenarios.raw_helper_killed import (STOPPED, helpers_of, kill_the_helper, status_says,
                                         status_shows, status_stops_saying)

BOTH = ("The Blackmagic RAW helper (brawhost) and the R3D helper (r3dhost) have stopped: their "
        "shots' frames past the cache show the last good picture until each shot is opened "
        "again with Shot > Flush Shot Cache.")
BRAW_STOPPED = ("The Blackmagic RAW helper (brawhost) has stopped: its frames past the cache "
                "show the last good picture until the shot is opened again with Shot > Flush "
                "Shot Cache.")
ALL_WORDS = (STOPPED, BOTH, BRAW_STOPPED)


def keeps_saying(s, text, seconds):
    """The status line shows `text` throughout `seconds` (longer than a
    message's hold)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        s.check_alive()
        if not status_shows(s, text, seconds=3):
            s.screenshot("words-gone")
            raise Failure("the status line stopped saying %r" % text)
        time.sleep(1.0)


def says_none(s, seconds):
    """No helper's words show throughout `seconds`."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        s.check_alive()
        for text in ALL_WORDS:
            if status_shows(s, text, seconds=0.3):
                s.screenshot("words-stand")
                raise Failure("the status line says %r with no shot left without a helper" % text)
        time.sleep(0.5)


def run(s):
    s.program = steps.staged_copy_with_test_library_files(
        s, ["MacOS/libR3DSDK.so", "Frameworks/BlackmagicRawAPI.framework/libBlackmagicRawAPI.so"])
    r3d = os.path.join(s.files, "clip.r3d")
    braw = os.path.join(s.files, "clip.braw")
    write_r3d(r3d, 3)
    write_braw(braw, 3)
    first = shots.make_sequence(os.path.join(s.files, "frames"), 1)
    steps.first_start(s)
    steps.new_scene_with_shot(s, r3d)
    box = steps.camera_view_shows(s, first)
    steps.check_feature(s, box, 0)
    s.menu("Shot", "Add Shot")
    steps.shot_file_and_settings(s, braw)
    steps.wait_undo_step(s, "Add Shot")
    steps.check_feature(s, box, 0)

    kill_the_helper(s, "r3dhost")
    status_says(s, STOPPED, 30)
    kill_the_helper(s, "brawhost")
    status_says(s, BOTH, 30)
    s.screenshot("both-stopped")

    # The Blackmagic RAW shot is the current one: opened again, it has a
    # helper; the R3D shot still has none.
    s.menu("Shot", "Flush Shot Cache")
    status_says(s, STOPPED, 30)
    if len(helpers_of(s.proc.pid, "brawhost")) != 1:
        raise Failure("no new brawhost after the shot was opened again")
    if helpers_of(s.proc.pid, "r3dhost"):
        raise Failure("an r3dhost runs though no R3D shot was opened again")
    keeps_saying(s, STOPPED, 8)
    s.screenshot("r3d-still-stopped")

    png = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.new_scene_with_shot(s, png)
    steps.camera_view_shows(s, png, name="png-shot")
    status_stops_saying(s, STOPPED, 20)
    says_none(s, 6)
    s.menu("Shot", "Flush Shot Cache")
    says_none(s, 6)
    s.screenshot("png-shot-no-words")
    steps.quit_program(s, save="No")
