"""A new scene shows the panes of its room: after File > New the view area
holds the camera pane with the shot's first image. A click on the room bar's
"Graphs" tab enters that room: the camera pane gives way to the graph
editor and the time bar goes."""

import os

from qmacc import Failure, extents
import shots
import steps

GRAPHS_TAB = 6  # the factory rooms' seventh tab


def main_frame(s):
    return steps.main_element(s)


def camera_pane_box(s, first, name, below=None):
    """The box of pixels in the corner colours of the shot's first image
    inside the view area, below the row `below` when given: the room bar's
    text and the panels' shaded button faces have stray pixels of those
    colours."""
    x, y, w, h = steps.view_area(s)
    if below is not None:
        h -= below + 12 - y
        y = below + 12
    shot_path = s.screenshot(name)
    return steps.find_image(s.grab(), first, (x, y, w, h)), shot_path


def time_bar_shown(s):
    try:
        steps.time_bar_area(s)
        return True
    except Failure:
        return False


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.settle(2)
    box, shot_path = camera_pane_box(s, first, "after-new")
    if box is None:
        raise Failure("after New the view area shows no camera pane with the shot (see %s)" % shot_path)
    # The pane fills the view area: the image spans most of the window.
    if box[2] < extents(main_frame(s))[2] // 2:
        raise Failure("the camera pane shows the shot only %d pixels wide (see %s)" % (box[2], shot_path))
    if not time_bar_shown(s):
        raise Failure("the Summary room shows no time bar")

    row, tabs, _ = steps.room_bar(s)
    if len(tabs) <= GRAPHS_TAB:
        raise Failure("the room bar shows %d tabs (see %s)" % (len(tabs), s.screenshot("room-bar")))
    s.click(tabs[GRAPHS_TAB], row)
    s.settle(2)
    box, shot_path = camera_pane_box(s, first, "graphs-room", below=row)
    if box is not None:
        raise Failure("the Graphs room still shows the camera pane (see %s)" % shot_path)
    if time_bar_shown(s):
        raise Failure("the Graphs room keeps the time bar (see %s)" % shot_path)
    # On a slow run the auto-save question may have come on its own.
    steps.answer_autosave(s, seconds=2)
    # The scene's presets now hold the room's layout: the scene asks to be
    # saved.
    steps.quit_program(s, save="No")
