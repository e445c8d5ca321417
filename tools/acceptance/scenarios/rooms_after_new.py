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
    return s.find(lambda a: a.getRoleName() == "frame" and " - Quillmere " in a.name, what="the main window")


def room_bar(s):
    """The room bar: the main window's widest panel near its top, a few
    dozen pixels tall."""
    main = main_frame(s)
    mx, my, mw, mh = extents(main)
    bar = s.find(lambda a: a.getRoleName() == "panel" and extents(a)[2] >= mw * 3 // 4 and
                 10 <= extents(a)[3] <= 40 and extents(a)[1] < my + mh // 4, main, 20, "the room bar")
    return extents(bar)


def tab_centres(screen, bar):
    """The room bar's tabs from its pixels: runs of text columns split by
    gaps of 8 or more background columns (a tab pads its name by 10 on
    each side), each run's middle."""
    x0, y0, w, h = bar
    background = screen.pixel(x0 + w - 2, y0 + h // 2)

    def inked(x):
        return any(max(abs(a - b) for a, b in zip(screen.pixel(x, y), background)) > 40
                   for y in range(y0 + 3, y0 + h - 3))
    runs, start, gap = [], None, 0
    for x in range(x0, x0 + w):
        if inked(x):
            if start is None:
                start = x
            gap, end = 0, x
        elif start is not None:
            gap += 1
            if gap >= 8:
                runs.append((start + end) // 2)
                start, gap = None, 0
    return runs


def camera_pane_box(s, first, name):
    main = main_frame(s)
    shot_path = s.screenshot(name)
    return steps.find_image(s.grab(), first, extents(main)), shot_path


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
    steps.compare_with_file(s.grab(), box, first)
    if not time_bar_shown(s):
        raise Failure("the Summary room shows no time bar")

    bar = room_bar(s)
    tabs = tab_centres(s.grab(), bar)
    if len(tabs) < 13:
        raise Failure("the room bar shows %d tabs, not the 13 factory rooms (see %s)" %
                      (len(tabs), s.screenshot("room-bar")))
    s.click(tabs[GRAPHS_TAB], bar[1] + bar[3] // 2)
    s.settle(2)
    box, shot_path = camera_pane_box(s, first, "graphs-room")
    if box is not None:
        raise Failure("the Graphs room still shows the camera pane (see %s)" % shot_path)
    if time_bar_shown(s):
        raise Failure("the Graphs room keeps the time bar (see %s)" % shot_path)
    steps.quit_program(s)
