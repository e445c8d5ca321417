"""A colour map in the user folder's scripts/, grade01.cube with the TITLE
"Warm Look": Shot > Image Preprocessor > Color lists it by its title when the
list is first opened, before the map has been chosen or read (it once showed
"grade01" until chosen). The list's rows are drawn, not named on the
accessibility bus, so the reference is a second, untitled map whose file is
"Warm Look.cube": the two rows must look the same. Escape closes the list
and leaves the shot's map unset."""

import os

from qmacc import Failure, extents, find_all, shown_entry
import shots
import steps

TITLE = "Warm Look"
NOT_SET = "- map not set -"
TABLE = "LUT_3D_SIZE 2\n" + "".join("%d %d %d\n" % (r, g, b) for b in range(2) for g in range(2) for r in range(2))
MAPS = {"grade01.cube": 'TITLE "%s"\n' % TITLE + TABLE, TITLE + ".cube": TABLE}
ROWS = 1 + len(MAPS)
TAB_STRIP = 16
# The strip's tabs are as wide as their labels plus 20 pixels: "Rez",
# "Filtering", then "Color" from about 111 to 164.
COLOR_X = 135


def first_found(s, look, seconds, what):
    """What look() gives once it gives something, within the deadline."""
    got = []
    steps.wait_until(s, lambda: got.append(look()) or got[-1], seconds, what)
    return got[-1]


def map_box(s, holder):
    """The Color tab's drop-down of colour maps: the one showing NOT_SET."""
    return first_found(s, lambda: next(iter(find_all(
        holder, lambda a: a.getRoleName() == "combo box" and shown_entry(a) == NOT_SET)), None),
        20, "the Color tab's colour-map list")


def open_list(s):
    """The open drop-down list: the showing window of no name."""
    return next(iter(find_all(s.application(), lambda a: a.getRoleName() == "window" and not a.name)), None)


def text_shape(screen, x, y, w, h, row):
    """The light (text) pixels of one row of a list of ROWS rows, placed
    from the row's first light pixel: rows of the same text have the same
    shape wherever their dividing lines fall."""
    r = h / ROWS
    light = [(i, j) for j in range(int(y + row * r), int(y + (row + 1) * r)) for i in range(x + 3, x + w - 3)
             if sum(screen.pixel(i, j)[:3]) > 450]
    if not light:
        return frozenset()
    left, top = min(p[0] for p in light), min(p[1] for p in light)
    return frozenset((i - left, j - top) for i, j in light)


def run(s):
    scripts = os.path.join(s.user, "scripts")
    os.makedirs(scripts, exist_ok=True)
    for name, text in MAPS.items():
        with open(os.path.join(scripts, name), "w") as f:
            f.write(text)
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    holder, controls = steps.open_preprocessor(s, need=25)
    x, y, w, h = extents(controls[TAB_STRIP])
    s.click(x + COLOR_X, y + h // 2)
    s.settle(0.5)
    box = map_box(s, holder)
    bx, by, bw, bh = extents(box)
    s.click(bx + bw // 2, by + bh // 2)
    popup = first_found(s, lambda: open_list(s), 20, "the open colour-map list")
    # The pointer off the list: a row under it would be drawn lit.
    s.move(bx + bw // 2, by - 40)
    s.settle(0.5)
    path = s.screenshot("open-list")
    px, py, pw, ph = extents(popup)
    screen = s.grab()
    titled, reference = text_shape(screen, px, py, pw, ph, 1), text_shape(screen, px, py, pw, ph, 2)
    if not reference:
        raise Failure("the open list's last row shows no text (see %s)" % path)
    if titled != reference:
        raise Failure("the open list's rows differ: grade01.cube is not listed as %r (see %s)" % (TITLE, path))
    s.key("Escape")
    s.settle(0.5)
    if shown_entry(box) != NOT_SET:
        raise Failure("after Escape the colour-map list shows %r (see %s)" % (shown_entry(box), s.screenshot("closed")))
    s.click_element(controls[0])
    steps.quit_program(s, save="No")
