"""The texts that are hard to read draw in the colours their elements name:
the start window's New/Open/Import labels in its own dark grey, the time
bar's frame numbers in "Timebar text" with the current frame in "Timebar
current time", the Graphs room's canvas with its current-time bar in
"Lifetimes, current time" over the colour-coded frames, and the current
room tab's name in "TabCtl Sel Text". Each colour is read from the screen
and compared with the factory colour table; the contrast of each text with
what lies under it is printed, as the user sees it."""

import os

from qmacc import Failure
import shots
import steps

GRAPHS_TAB = 6  # the factory rooms' seventh tab


def rgb(bbggrr):
    """A factory colour (0x00BBGGRR) as (r, g, b)."""
    return (bbggrr & 0xFF, (bbggrr >> 8) & 0xFF, (bbggrr >> 16) & 0xFF)


# Factory colours, by colour number, as the colour table gives them.
TIMEBAR_CURRENT = rgb(0xFFA040)   # 60
TIMEBAR_TEXT = rgb(0xE0E0E0)      # 279
TIMEBAR_BACKGROUNDS = {           # cache status and tracker count modes
    rgb(0x7DD96C): "Timebar uncached frms", rgb(0xA06CD9): "Timebar cached frms",
    rgb(0x707070): "Timebar off end", rgb(0x3030E0): "Timebar, Count bad",
}
GRAPHS_CURRENT = rgb(0xD96CA1)    # 39
GRAPHS_PALETTE = {                # 278, 38, 37/117, 36
    rgb(0x707070): "Timebar off end", rgb(0x3030E0): "Lifetimes, bad",
    rgb(0x30C0E0): "Lifetimes, at edge/Safe", rgb(0x40C840): "Lifetimes, OK",
}
ROOM_TAB_SELECTED = rgb(0x5050FF)  # 113
START_TEXT = (48, 48, 48)          # the start window's own text colour


def luminance(c):
    def channel(v):
        v /= 255.0
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in c)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def near(a, b, tolerance=3):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def pixels(img, box, step=1):
    x0, y0, w, h = box
    return [img.pixel(x, y) for y in range(y0, y0 + h, step) for x in range(x0, x0 + w, step)]


def count_near(colours, want):
    return sum(1 for c in colours if near(c, want))


def commonest(colours, leave_out=()):
    tally = {}
    for c in colours:
        if not any(near(c, o, 24) for o in leave_out):
            tally[c] = tally.get(c, 0) + 1
    return max(tally, key=tally.get) if tally else None


def require(colours, want, what, shot):
    if count_near(colours, want) < 4:
        raise Failure("%s is not drawn in %s (see %s)" % (what, want, shot))


def start_window_buttons(s):
    """The three buttons lie right of the logo, 30 to 70 points down the
    view area; their labels are in the start window's text colour."""
    vx, vy, vw, vh = steps.view_area(s)
    d = min(vw - 560, 1020)
    g = (d - 20) // 3
    shot = s.screenshot("start-window")
    img = s.grab()
    for k, name in enumerate(("New", "Open", "Import")):
        box = (vx + vw - d + k * g + 8, vy + 30, g - 16, 40)
        colours = pixels(img, box)
        require(colours, START_TEXT, "the start window's %s label" % name, shot)
        under = commonest(colours, (START_TEXT,))
        print("start window %s: text %s on %s, contrast %.1f:1" % (name, START_TEXT, under,
                                                                  contrast(START_TEXT, under)))


def time_bar(s):
    x, y, w, h = steps.time_bar_area(s)
    shot = s.screenshot("time-bar")
    colours = pixels(s.grab(), (x, y, w, h))
    require(colours, TIMEBAR_TEXT, "the time bar's frame numbers", shot)
    require(colours, TIMEBAR_CURRENT, "the time bar's current frame", shot)
    fields = [(c, name) for c, name in TIMEBAR_BACKGROUNDS.items() if count_near(colours, c) > w]
    if not fields:
        raise Failure("the time bar's cells show none of the background colours %s (see %s)"
                      % (sorted(TIMEBAR_BACKGROUNDS.values()), shot))
    for c, name in fields + [(TIMEBAR_CURRENT, "Timebar current time")]:
        print("time bar numbers: text %s on %s %s, contrast %.1f:1" % (TIMEBAR_TEXT, name, c,
                                                                       contrast(TIMEBAR_TEXT, c)))


def current_room_tab(s):
    row, tabs, current = steps.room_bar(s)
    shot = s.screenshot("room-bar")
    img = s.grab()
    x = tabs[current]
    colours = pixels(img, (x - 40, row - 7, 80, 15))
    require(colours, ROOM_TAB_SELECTED, "the current room tab's name", shot)
    under = commonest(colours, (ROOM_TAB_SELECTED,))
    print("current room tab: text %s on %s, contrast %.1f:1" % (ROOM_TAB_SELECTED, under,
                                                                contrast(ROOM_TAB_SELECTED, under)))
    return row, tabs


def graphs_room(s, row, tabs):
    s.click(tabs[GRAPHS_TAB], row)
    s.settle(2)
    x, y, w, h = steps.view_area(s)
    box = (x, row + 12, w, y + h - row - 12)
    shot = s.screenshot("graphs-room")
    colours = pixels(s.grab(), box, 2)
    require(colours, GRAPHS_CURRENT, "the Graphs room's current-time bar", shot)
    fields = [name for c, name in GRAPHS_PALETTE.items() if count_near(colours, c) > 200]
    if not fields:
        raise Failure("the Graphs room's canvas shows none of the frame colours %s (see %s)"
                      % (sorted(GRAPHS_PALETTE.values()), shot))
    print("Graphs room canvas: %s; current time %s" % (", ".join(fields), GRAPHS_CURRENT))


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    s.settle(1.0)
    start_window_buttons(s)
    steps.new_scene_with_shot(s, first)
    s.settle(2)
    time_bar(s)
    row, tabs = current_room_tab(s)
    graphs_room(s, row, tabs)
    steps.quit_program(s, save="No")
