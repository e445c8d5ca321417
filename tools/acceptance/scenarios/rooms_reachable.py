"""Every room in reach on the smallest screen the program is made for: on
the run's 1600 x 1000 display, after File > New, each of the thirteen
factory rooms' tabs shows on the room bar, and a click on each makes it
the current (red) tab, the last ("Lights") included."""

import os
import time

from qmacc import Failure
import shots
import steps

FACTORY_ROOMS = 13
# How long a room is given to show once its tab is clicked.
ROOM_SECONDS = 15


def current_tab(s, row, tabs):
    """The tab whose name shows in red on the bar's row (the rooms' own
    panes may show red too, below the bar), or -1."""
    screen = s.grab()
    red = [x for y in range(row - 6, row + 7) for x in range(0, min(s.size[0], tabs[-1] + 80))
           if screen.pixel(x, y)[0] > 180 and max(screen.pixel(x, y)[1:]) < 90]
    if not red:
        return -1
    mean = sum(red) / len(red)
    return min(range(len(tabs)), key=lambda i: abs(tabs[i] - mean))


def run(s):
    if s.size != (1600, 1000):
        raise Failure("the display is %dx%d, not the 1600x1000 this checks" % s.size)
    steps.first_start(s)
    steps.new_scene_with_shot(s, shots.make_sequence(os.path.join(s.files, "seq")))
    s.settle(2)
    row, tabs, _ = steps.room_bar(s)
    if len(tabs) < FACTORY_ROOMS:
        raise Failure("the room bar shows %d tabs, not the %d rooms (see %s)"
                      % (len(tabs), FACTORY_ROOMS, s.screenshot("room-bar")))
    for i in list(range(1, FACTORY_ROOMS)) + [0]:
        s.click(tabs[i], row)
        # A loaded program can take its time over a room's panels: the tab
        # clicked before stays red until the new room is drawn.
        end = time.monotonic() + ROOM_SECONDS
        now = -1
        while now != i and time.monotonic() < end:
            s.settle(0.5)
            now = current_tab(s, row, tabs)
        if now != i:
            raise Failure("a click on the room bar's tab %d made tab %d current (see %s)"
                          % (i + 1, now + 1, s.screenshot("room-%d" % (i + 1))))
    steps.quit_program(s, save="No")
