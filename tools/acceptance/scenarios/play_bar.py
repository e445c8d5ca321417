"""The play bar: To End and Rewind go to the shot's ends, a frame number
typed into its frame field is shown once Return ends the edit, Play plays
the shot (no tracking panel open: it loops) and a second press of Play
stops it where it is. View > Play in Reverse then makes Play run the frames
down (at quarter speed, so that each look sees the next frames)."""

import os
import time

import shots
import steps
from qmacc import Failure, extents, texts_in

REWIND, FRAME, PLAY, TO_END = 0, 3, 4, 7  # in the play bar's template order


def play_bar(s):
    main = steps.main_element(s)
    # The window's own content panel has 11 children too: the bar is a strip.
    bar = s.find(lambda a: a.getRoleName() == "panel" and a.childCount == 11 and extents(a)[3] < 60, main, 20,
                 "the play bar")
    return [bar.getChildAtIndex(i) for i in range(bar.childCount)]


def field_number(control):
    """The frame number the frame field shows."""
    for text in texts_in(control):
        if text.strip().lstrip("-").isdigit():
            return int(text)
    raise Failure("the play bar's frame field shows no frame number")


def shown_frame(s, box, want=None, seconds=20):
    """The frame the camera view shows; given `want`, once it shows that
    frame or as it shows at the deadline (a loaded program draws late)."""
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    end = time.monotonic() + seconds
    while True:
        s.settle(0.4)
        shown = steps.feature_frame(s, box, range(shots.FRAMES))
        if want is None or shown == want or time.monotonic() > end:
            return shown


def stopped_frame(s, box, seconds=20):
    """The frame the camera view holds once two reads a second apart agree,
    or the last read at the deadline: a stop pressed under load may land a
    frame or two late."""
    end = time.monotonic() + seconds
    last = shown_frame(s, box)
    while True:
        s.settle(1.0)
        shown = shown_frame(s, box)
        if shown == last or time.monotonic() > end:
            return shown
        last = shown


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    bar = play_bar(s)
    last = shots.FRAMES - 1

    s.click_element(bar[TO_END])
    if shown_frame(s, box, last) != last:
        raise Failure("To End did not show frame %d" % last)
    s.click_element(play_bar(s)[REWIND])
    if shown_frame(s, box, 0) != 0:
        raise Failure("Rewind did not show frame 0")
    offset = field_number(play_bar(s)[FRAME])

    # A frame number typed in the field, as the field numbers frames.
    field = play_bar(s)[FRAME]
    s.click_element(field)
    s.key("ctrl+a")
    s.type_text(str(offset + 13))
    s.key("Return")
    s.settle(0.5)
    s.screenshot("typed")
    if shown_frame(s, box, 13) != 13:
        raise Failure("typing %d in the frame field did not show frame 13" % (offset + 13))

    # Play runs on its own; a second press stops it and it stays stopped.
    s.click_element(play_bar(s)[PLAY])
    s.settle(0.3)
    seen = set()
    # Six reads; more while a loaded program is slow to start.
    end = time.monotonic() + 20
    reads = 0
    while reads < 6 or (len(seen - {None}) < 2 and time.monotonic() < end):
        seen.add(steps.feature_frame(s, box, range(shots.FRAMES)))
        reads += 1
        s.settle(0.15)
    if len(seen - {None}) < 2:
        raise Failure("Play did not move the frame (saw %r)" % sorted(f for f in seen if f is not None))
    s.click_element(play_bar(s)[PLAY])
    s.settle(0.5)
    stopped = stopped_frame(s, box)
    s.settle(1.0)
    s.screenshot("stopped")
    if stopped is None or shown_frame(s, box) != stopped:
        raise Failure("the second press of Play did not stop playback")

    # Play in Reverse from the menu: Play now runs backwards from the end.
    s.menu("View", "Quarter Speed")
    s.menu("View", "Play in Reverse")
    s.click_element(play_bar(s)[TO_END])
    if shown_frame(s, box, last) != last:
        raise Failure("To End did not show frame %d" % last)
    s.click_element(play_bar(s)[PLAY])
    seen = []
    end = time.monotonic() + 20
    reads = 0
    while reads < 8 or (len(seen) < 2 and time.monotonic() < end):
        f = steps.feature_frame(s, box, range(shots.FRAMES))
        if f is not None and (not seen or seen[-1] != f):
            seen.append(f)
        reads += 1
        s.settle(0.15)
    s.click_element(play_bar(s)[PLAY])
    s.screenshot("reverse")
    # A loop past the first frame comes back at the end: a step up by more
    # than half the shot is that wrap, any other step up is playing forwards.
    ups = [b for a, b in zip(seen, seen[1:]) if a < b <= a + shots.FRAMES // 2]
    if len(seen) < 2 or ups:
        raise Failure("Play after Play in Reverse did not run the frames down (saw %r)" % seen)
    steps.quit_program(s, save="No")
