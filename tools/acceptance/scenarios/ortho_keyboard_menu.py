"""The orthographic views' menu from the keyboard: in the 3-D room (entered
by Window > 3-D Panel), with the keyboard on the Top view, Shift+F10 opens
the view's menu, made from the scene and the selection, with its first item
selected; with the keyboard on the Front view the Menu key opens it too;
Escape closes it."""

import os

import shots
import steps
from qmacc import Failure, deadline_loop, extents
from scenarios.keyboard_context_menu import popup_items, wait_selected


def run(s):
    steps.first_start(s)
    steps.new_scene_with_shot(s, shots.make_sequence(os.path.join(s.files, "seq")))
    s.menu("Window", "3-D Panel")
    for name, key in (("Top", "shift+F10"), ("Front", "Menu")):
        pane = s.find_named("canvas", name, seconds=30)
        # A click in a corner gives the view the keyboard and picks nothing
        # in a scene without a solve.
        x, y, w, h = extents(pane)
        s.click(x + 6, y + h - 6)
        s.settle(0.3)
        s.move(5, 5)
        s.key(key)
        first = wait_selected(s, None, "%s on the %s view to open its menu with an item selected" % (key, name))
        _, items = popup_items(s)
        if not items or first.name != items[0].name:
            raise Failure("%s on the %s view opened a menu with %r selected (see %s)" %
                          (key, name, first.name, s.screenshot("ortho-menu-%s" % name)))
        s.key("Escape")
        for _ in deadline_loop(20, "Escape to close the %s view's menu" % name):
            s.check_alive()
            if popup_items(s)[0] is None:
                break
            s.settle(0.2)
    steps.quit_program(s, save="No")
