"""The staged assistant started on its own with an empty user folder puts
its chat window, frame and all, on the screen (1600 x 1000 here): its
place is worked out from the screen's work area, and a window manager's
frame round it must not push its bottom past the screen's edge."""

import time

from qmacc import Failure, run_tool
from scenarios.parlune_chat import start_assistant


def frame_extent(s, window):
    """The frame's left, right, top and bottom widths that the window
    manager put round the window (0s without a frame)."""
    text = run_tool(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], env=s.env).stdout
    if "=" not in text:
        return 0, 0, 0, 0
    return tuple(int(v) for v in text.split("=", 1)[1].split(","))


def run(s):
    _, chat = start_assistant(s)
    screen_w, screen_h = s.size
    deadline = time.monotonic() + 10
    while True:
        x, y, width, height = s.client_geometry(chat)
        left, right, top, bottom = frame_extent(s, chat)
        outer = (x - left, y - top, x + width + right, y + height + bottom)
        inside = outer[0] >= 0 and outer[1] >= 0 and outer[2] <= screen_w and outer[3] <= screen_h
        if inside or time.monotonic() > deadline:
            break
        time.sleep(0.5)
    s.screenshot("chat-placed")
    if not inside:
        raise Failure("the chat window with its frame spans %s, beyond the %d x %d screen"
                      % (outer, screen_w, screen_h))
