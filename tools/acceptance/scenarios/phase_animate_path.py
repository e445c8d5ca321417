"""An Animate Path phase added from the phase view's menu of new phases
(Edit > Animate Path) shows its parameters in the Phase panel; its "Toggle
all enables" button turns every channel's enable off in one undo step named
"Toggle enables"."""

import os

from qmacc import Failure, deadline_loop, extents, find_in, showing
import shots
import steps

PHASE_VIEW = "Phase View"
TOGGLE = "Toggle all enables"


def wait_undo(s, label, what):
    for _ in deadline_loop(20, what):
        s.check_alive()
        if label in steps.undo_item(s):
            return


def popup_edit_menu(s):
    """The popup's "Edit" submenu: the menu bar has an Edit menu of its own."""
    def hit(a):
        return (a.getRoleName() == "menu" and a.name == "Edit" and showing(a) and
                a.parent is not None and a.parent.getRoleName() != "menu bar")
    for _ in deadline_loop(20, "the popup's Edit submenu"):
        s.check_alive()
        menu = find_in(s.application(), hit)
        if menu is not None:
            return menu


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Floating Phase View")
    view = s.wait_window(PHASE_VIEW)
    s.activate(view)
    s.settle(1.0)
    x, y, w, h = s.geometry(view)
    s.click(x + w // 2, y + h // 2, button=3)
    edit = popup_edit_menu(s)
    x, y, w, h = extents(edit)
    s.move(x + w // 2, y + h // 2)
    s.settle(0.3)
    for _ in deadline_loop(20, "popup item 'Animate Path'"):
        s.check_alive()
        item = steps.popup_item(s, "menu item", "Animate Path", edit)
        if item is not None:
            break
    x, y, w, h = extents(item)
    s.move(x + w // 2, y + h // 2)
    s.settle(0.3)
    s.click(x + w // 2, y + h // 2)
    wait_undo(s, "Create new phase", "the new phase's undo step")

    # The floating view opens over the panels' column: set it aside.
    s.run_xdotool("windowmove", str(view), "800", "400")
    s.settle(0.5)
    s.menu("Window", "Phase")
    toggle = s.find_named("push button", TOGGLE, seconds=30)
    s.screenshot("animate-path-panel")
    s.click_element(toggle)
    try:
        wait_undo(s, "Toggle enables", "the toggle's undo step")
    except Failure:
        raise Failure("the toggle left no undo step (see %s)" % s.screenshot("toggle"))
    s.screenshot("toggled")
    steps.quit_program(s, save="No")
