"""A tracker made by a click, then the camera view's right-click menu >
Tracker Settings > Neural Net: one undo step "Tracker Type", and the menu,
opened again, shows Neural Net checked and Pattern Match not."""

import os

import pyatspi

from qmacc import Failure, deadline_loop, extents
import shots
import steps


def open_tracker_settings(s, box):
    """The camera view's menu opened away from the tracker, its Tracker
    Settings submenu shown; the submenu's element."""
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    s.click(*steps.to_screen(box, 260, 200, (shots.WIDTH, shots.HEIGHT)), button=3)
    for _ in deadline_loop(20, "the camera view's Tracker Settings"):
        s.check_alive()
        sub = steps.popup_item(s, "menu", "Tracker Settings", None)
        if sub is not None:
            return sub


def checked(s, name, under):
    for _ in deadline_loop(20, "popup item %r" % name):
        s.check_alive()
        item = steps.popup_item(s, "menu item", name, under)
        if item is not None:
            return item.getState().contains(pyatspi.STATE_CHECKED)


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    steps.create_tracker_by_click(s, box)
    steps.check_tracker_at(s, box, 0)
    open_tracker_settings(s, box)
    steps.choose_from_popup(s, "Tracker Settings", "Neural Net")
    steps.wait_undo_step(s, "Tracker Type")

    sub = open_tracker_settings(s, box)
    x, y, w, h = extents(sub)
    s.move(x + w // 2, y + h // 2)
    s.settle(0.3)
    neural, pattern = checked(s, "Neural Net", sub), checked(s, "Pattern Match", sub)
    shot = s.screenshot("tracker-settings")
    s.key("Escape")
    s.settle(0.2)
    s.key("Escape")
    s.settle(0.3)
    if not neural or pattern:
        raise Failure("after Neural Net the menu shows Neural Net %s and Pattern Match %s (see %s)" %
                      ("checked" if neural else "unchecked", "checked" if pattern else "unchecked", shot))
    steps.quit_program(s, save="No")
