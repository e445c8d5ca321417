"""The camera view's context menu from the keyboard alone: after a tracker
made by a click (which gives the camera view the keyboard), Shift+F10 opens
the view's menu at the selected tracker with its first item selected; Down
to Tracker Settings, Right into it, Down to Neural Net and Return make one
undo step "Tracker Type". The Menu key opens the menu again, where the
submenu, reached by the arrows, shows Neural Net checked; Escape closes
each level."""

import time

import pyatspi

import shots
import steps
from qmacc import Failure, deadline_loop, extents, find_in, showing

MOST_STEPS = 40  # more than the menu has items
NEAR = 24        # pixels between the tracker and the menu's corner


ITEMS = ("menu item", "check menu item", "menu")


def popup_items(s, under=None):
    """The showing items of the open popup menu (within `under`, a submenu's
    element), in order."""
    if under is None:
        # The popup is a window of its own holding the menu.
        app = s.application()
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            if window is not None and window.getRoleName() == "window" and showing(window) and window.childCount:
                menu = window.getChildAtIndex(0)
                if menu is not None and menu.getRoleName() == "menu" and showing(menu):
                    under = menu
    if under is None:
        return None, []
    kids = [under.getChildAtIndex(i) for i in range(under.childCount)]
    return under, [k for k in kids if k is not None and k.getRoleName() in ITEMS and showing(k)]


def selected_item(s, under=None):
    """The selected item of the open popup menu (within `under`), as the
    menu's selection tells it, or None."""
    menu, items = popup_items(s, under)
    if menu is None or not items:
        return None
    chosen = menu.querySelection()
    return chosen.getSelectedChild(0) if chosen.nSelectedChildren > 0 else None


def wait_selected(s, under, what):
    end = time.monotonic() + 20
    while time.monotonic() < end:
        s.check_alive()
        try:
            item = selected_item(s, under)
        except Exception:  # the menu went away meanwhile; look again
            item = None
        if item is not None:
            return item
        s.settle(0.2)
    _, items = popup_items(s, under)
    raise Failure("timed out after 20s: %s; the menu reads %r (see %s)" %
                  (what, [a.name for a in items], s.screenshot("no-selection")))


def arrow_to(s, name, under=None):
    """Down until the menu's selected item is `name`; that item."""
    seen = []
    for _ in range(MOST_STEPS):
        item = wait_selected(s, under, "a selected item of the open menu")
        if item.name == name:
            return item
        seen.append(item.name)
        s.key("Down")
        s.sync()
    raise Failure("Down never reached %r; it went through %r (see %s)" % (name, seen, s.screenshot("arrows")))


def open_by_key(s, key, tracker):
    """The key opens the camera view's menu near the tracker, its first item
    selected; that item."""
    s.key(key)
    first = wait_selected(s, None, "%s to open the camera view's menu with an item selected" % key)
    _, items = popup_items(s)
    if not items or first.name != items[0].name:
        raise Failure("%s opened the menu with %r selected, not its first item %r (see %s)" %
                      (key, first.name, items[0].name if items else None, s.screenshot("first-item")))
    x, y, _, _ = extents(first)
    if abs(x - tracker[0]) > NEAR or abs(y - tracker[1]) > NEAR:
        raise Failure("%s opened the menu at (%d, %d), not at the tracker (%d, %d) (see %s)" %
                      (key, x, y, tracker[0], tracker[1], s.screenshot("menu-place")))
    return first


def tracker_settings(s, key, tracker):
    """The menu opened by the key, Tracker Settings entered by the arrows;
    the submenu's element."""
    open_by_key(s, key, tracker)
    sub = arrow_to(s, "Tracker Settings")
    s.key("Right")
    wait_selected(s, sub, "Right to enter Tracker Settings")
    return sub


def run(s):
    box = steps.scene_with_clicked_tracker(s)
    tracker = steps.to_screen(box, *shots.feature_at(0), (shots.WIDTH, shots.HEIGHT))
    # The pointer away from the tracker: the menu opens where the keyboard is.
    s.move(5, 5)
    s.settle(0.3)

    sub = tracker_settings(s, "shift+F10", tracker)
    arrow_to(s, "Neural Net", sub)
    s.screenshot("neural-net-selected")
    s.key("Return")
    steps.wait_undo_step(s, "Tracker Type")

    sub = tracker_settings(s, "Menu", tracker)
    neural = arrow_to(s, "Neural Net", sub)
    checked = neural.getState().contains(pyatspi.STATE_CHECKED)
    shot = s.screenshot("tracker-settings")
    s.key("Escape")
    s.settle(0.2)
    s.key("Escape")
    for _ in deadline_loop(20, "Escape to close the camera view's menu"):
        s.check_alive()
        if popup_items(s)[0] is None:
            break
        s.settle(0.2)
    if not checked:
        raise Failure("after Neural Net the menu opened by the Menu key shows it unchecked (see %s)" % shot)
    steps.quit_program(s, save="No")
