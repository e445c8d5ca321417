"""The View, Shot and Window menus' toggling items show their state: each item's
check mark, read when its menu opens, changes when the item is chosen (and
back when it is chosen again); a choice among several shows on the one
chosen."""

from qmacc import Failure
import os

import shots
import steps

# (path, whether choosing it again takes the mark away)
ITEMS = [
    (("View", "Show Trackers"), True),
    (("View", "Show Image"), True),
    (("View", "Tracker Appearance", "Show Names in Viewports"), True),
    (("View", "Show Object Paths", "Show all paths"), False),
    (("View", "Half Speed"), False),
    (("Shot", "Raw Caching"), True),
    # Last: while it is on, a click holds its button down until the next.
    (("Window", "Click-on/Click-off"), True),
]


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    for path, flips in ITEMS:
        name = " > ".join(path)
        before = steps.menu_checked(s, *path)
        s.menu(*path)
        after = steps.menu_checked_comes_to(s, not before if flips else True, *path)
        if after == before if flips else not after:
            raise Failure("%s shows %s before and %s after it was chosen (see %s)"
                          % (name, before, after, s.screenshot("check-" + path[-1].replace(" ", "-")
                                                               .replace("/", "-"))))
        if flips:
            s.menu(*path)
            if steps.menu_checked_comes_to(s, before, *path) != before:
                raise Failure("%s chosen twice does not show its first state" % name)
    # The choice among the speeds moved the mark off "Normal Speed".
    if steps.menu_checked_comes_to(s, False, "View", "Normal Speed"):
        raise Failure("Normal Speed keeps its mark after Half Speed was chosen")
    s.screenshot("checked")
    steps.quit_program(s, save="No")
