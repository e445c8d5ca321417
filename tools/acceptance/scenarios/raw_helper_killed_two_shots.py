"""A camera-raw helper killed in a scene of two camera-raw shots: an R3D
shot, then a Blackmagic RAW shot (Shot > Add Shot), decoded by r3dhost and
brawhost over the test libraries in a staged copy. With Shot > Enable
Prefetch off only the frames shown are decoded, so playback soon runs past
the cache. The Blackmagic RAW shot plays and brawhost is killed 2 s in: the
status line says its frames past the cache show the last good picture, and
the camera pane shows a decoded picture of the clip, not the flat
missing-image field, while playback runs on past the frames decoded. With
r3dhost killed too the words name both, and the pane still agrees."""

import os
import time

from qmacc import Failure
import shots
import steps

from scenarios.new_braw_clip import write_braw
from scenarios.new_r3d_clip import write_r3d
from scenarios.play_bar import FRAME, PLAY, field_number, play_bar
from scenarios.raw_helper_killed import kill_the_helper, status_says, status_shows
from scenarios.raw_helper_words import BOTH, BRAW_STOPPED

FRAMES = 200  # a little over 8 s at the clips' 24 frames a second
# Image pixels clear of the moving feature and of the frame number's burn-in.
PROBES = ((16, 120), (160, 10), (300, 20))


def shows_clip_picture(screen, box):
    """Whether the pane shows the clips' background at every probe: a decoded
    frame, not the flat missing-image field."""
    for x, y in PROBES:
        sx, sy = steps.to_screen(box, x, y, (shots.WIDTH, shots.HEIGHT))
        want = shots.background(x, y)
        if any(abs(a - b) > 12 for a, b in zip(screen.pixel(int(sx), int(sy)), want)):
            return False
    return True


def shown_frame_number(s):
    return field_number(play_bar(s)[FRAME])


class Progress:
    """Whether playback, running forward from frame `start`, gets past frame
    `past`: a frame above it is shown, or a frame below the one before it,
    which means playback ran to the end and wrapped round. On a busy machine
    the words can take long enough to come for that."""

    def __init__(self, start, past):
        self.last, self.past, self.got = start, past, False

    def look(self, s):
        shown = shown_frame_number(s)
        self.got = self.got or shown > self.past or shown < self.last
        self.last = shown


def pane_agrees(s, box, words, seconds, progress):
    """Throughout `seconds` the status line says `words` and the pane shows
    a decoded picture; playback gets past the frames decoded before the
    kill."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        s.check_alive()
        if not shows_clip_picture(s.grab(), box):
            raise Failure("at frame %d the camera pane does not show the last good picture (see %s)"
                          % (shown_frame_number(s), s.screenshot("not-the-last-picture")))
        if not status_shows(s, words, seconds=3):
            raise Failure("the status line stopped saying %r (see %s)" % (words, s.screenshot("words")))
        progress.look(s)
        time.sleep(0.5)
    if not progress.got:
        raise Failure("playback did not get past frame %d, beyond the frames decoded (it showed %d)"
                      % (progress.past, progress.last))


def run(s):
    s.program = steps.staged_copy_with_test_library_files(
        s, ["MacOS/libR3DSDK.so", "Frameworks/BlackmagicRawAPI.framework/libBlackmagicRawAPI.so"])
    r3d = os.path.join(s.files, "clip.r3d")
    braw = os.path.join(s.files, "clip.braw")
    write_r3d(r3d, FRAMES)
    write_braw(braw, FRAMES)
    first = shots.make_sequence(os.path.join(s.files, "frames"), 1)
    steps.first_start(s)
    steps.new_scene_with_shot(s, r3d)
    # Off before the second shot opens, which then decodes only what shows.
    if not steps.menu_checked(s, "Shot", "Enable Prefetch"):
        raise Failure("Shot > Enable Prefetch is off in a new scene")
    s.menu("Shot", "Enable Prefetch")
    if steps.menu_checked_comes_to(s, False, "Shot", "Enable Prefetch"):
        raise Failure("Shot > Enable Prefetch stays on once chosen")
    s.menu("Shot", "Add Shot")
    steps.shot_file_and_settings(s, braw)
    steps.wait_undo_step(s, "Add Shot")
    # The pane shows the new shot, the active camera's.
    box = steps.camera_pane_shows(s, first)

    s.click_element(play_bar(s)[PLAY])
    time.sleep(2)
    kill_the_helper(s, "brawhost")
    killed_at = shown_frame_number(s)
    progress = Progress(killed_at, killed_at + 24)
    # Playback is followed while the words come.
    status_says(s, BRAW_STOPPED, 30, each=progress.look)
    s.screenshot("brawhost-killed")
    pane_agrees(s, box, BRAW_STOPPED, 4, progress)
    kill_the_helper(s, "r3dhost")
    status_says(s, BOTH, 30)
    # Playback may have wrapped round to the decoded frames by now.
    pane_agrees(s, box, BOTH, 3, Progress(0, -1))
    s.screenshot("both-killed")
    s.click_element(play_bar(s)[PLAY])
    steps.quit_program(s, save="No")
