"""A saved scene opened with File > Open in a fresh start shows the views of the
room it was saved in: the view area holds the camera pane with the shot's
first image, without another room being chosen, and the room bar's current
tab is the room it was saved in."""

import os

from qmacc import Failure, extents
import shots
import steps


def camera_pane(s, first):
    """The box of the shot's first image in the main window's view area, or
    None; the room bar's text has stray pixels of the image's colours, so
    the search starts below it."""
    frame = steps.main_element(s)
    x, y, w, h = extents(frame)
    return steps.find_image(s.grab(), first, (x, y + 80, w, h - 80))


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    steps.wait_until(s, lambda: camera_pane(s, first) is not None, 30, "the camera pane of the new scene")
    _, _, room = steps.room_bar(s)
    scene = os.path.join(s.files, "views.qmf")
    steps.save_and_reopen(s, scene)
    try:
        steps.wait_until(s, lambda: camera_pane(s, first) is not None, 30, "the camera pane of the opened scene")
    except Failure:
        raise Failure("the opened scene's view area shows no camera pane (see %s)" % s.screenshot("opened"))
    s.screenshot("opened")
    _, _, now = steps.room_bar(s)
    if now != room:
        raise Failure("the scene was saved in room %d and opens in room %d (see %s)"
                      % (room, now, s.screenshot("opened-room")))
    # Opening changed nothing: no save question.
    steps.quit_program(s)
