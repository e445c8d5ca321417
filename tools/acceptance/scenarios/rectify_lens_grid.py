"""Shot > Rectify Lens Grid on a new scene's PNG sequence: while the script
tools that run it are not installed, the item is shown but disabled, so it
cannot be chosen; Escape closes the menu and the program goes on."""

import os

import shots
import steps
from qmacc import Failure

ITEM = "Rectify Lens Grid"


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    try:
        s.menu("Shot", ITEM)
    except Failure as e:
        if "is disabled" not in str(e):
            raise
    else:
        raise Failure("Shot > %s could be chosen without its script tool" % ITEM)
    s.screenshot("item-disabled")
    s.key("Escape")
    s.settle(0.5)
    s.menu("Shot", "Edit Shot")
    s.settle(1.0)
    s.key("Escape")
    s.settle(0.5)
    steps.quit_program(s, save="No")
