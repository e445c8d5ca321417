"""The assistant while the shot plays: in the Summary room (no tracking
panel, so Play loops the shot rather than tracking to its end), with the
play bar's Play running the shot, "is it playing" is answered yes and
"is it stopped" no, a tracker count is answered, and after each sentence
the frames go on moving: a sentence that reads the scene holds the frame
while it reads, then gives playback back. The second press of Play still
stops it."""

import os
import re
import time

import steps
from qmacc import Failure
from scenarios.parlune_chat import CHAT
from scenarios.parlune_vocabulary import answers, say
from scenarios.play_bar import FRAME, PLAY, field_number, play_bar

SENTENCES = [
    ("is it playing", r"^yes$"),
    ("how many trackers are there", r"^1 on \w+"),
    ("is it stopped", r"^no$"),
    ("is it playing", r"^yes$"),
]


def frames_move(s, what, seconds=30):
    """Returns once the play bar's frame field has shown two frame numbers;
    a loaded program draws late, so the reads go on to the deadline."""
    seen = set()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        seen.add(field_number(play_bar(s)[FRAME]))
        if len(seen) >= 2:
            return
        s.settle(0.2)
    raise Failure("the frames stood still %s (the play bar showed %r; see %s)"
                  % (what, sorted(seen), s.screenshot("standing")))


def frames_stand(s, seconds=20):
    """Returns once two reads of the frame field a second apart agree."""
    end = time.monotonic() + seconds
    last = field_number(play_bar(s)[FRAME])
    while time.monotonic() < end:
        s.settle(1.0)
        shown = field_number(play_bar(s)[FRAME])
        if shown == last:
            return
        last = shown
    raise Failure("the second press of Play did not stop playback")


def run(s):
    steps.scene_with_clicked_tracker(s)
    s.menu("Window", "Summary")
    s.settle(1.0)
    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(3.0)

    s.click_element(play_bar(s)[PLAY])
    frames_move(s, "after Play")
    for sentence, _ in SENTENCES:
        say(s, chat, sentence)
        frames_move(s, "after %r" % sentence)
    s.screenshot("playing-after-sentences")

    copy = os.path.join(s.files, "conversation.txt")
    say(s, chat, "copy conversation `%s`" % copy)
    steps.wait_until(s, lambda: os.path.exists(copy) and "is it stopped" in open(copy, errors="replace").read(),
                     20, "the copied conversation")
    found = answers(copy)
    for number, (sentence, pattern) in enumerate(SENTENCES, start=1):
        said = " | ".join(found.get(number, []))
        if not re.search(pattern, said):
            raise Failure("%r was answered %r while the shot played (see %s)" % (sentence, said, copy))

    s.click_element(play_bar(s)[PLAY])
    frames_stand(s)
    steps.quit_program(s, save="No")
