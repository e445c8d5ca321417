"""The floating Phase View draws itself and opens its right-click menu
("PhaserMiss" over an empty graph), which shows the view's keys ("Fill
view" its Home, "Clear root", bound to no key, none) and which Escape
closes."""

from qmacc import Failure, deadline_loop, find_in, showing
import steps

PHASE_VIEW = "Phase View"


def miss_menu_item(s):
    """The showing "Clear root" item, which only the menu of a miss has."""
    return find_in(s.application(), lambda a: a.getRoleName() == "menu item" and a.name == "Clear root")


def run(s):
    steps.first_start(s)
    s.menu("Window", "Floating Phase View")
    view = s.wait_window(PHASE_VIEW)
    s.settle(1.0)
    x, y, w, h = s.geometry(view)
    # An empty graph says how to begin; the view's background is not the
    # window's own light grey.
    if all(c > 200 for c in s.grab().pixel(x + w // 4, y + h // 4)):
        raise Failure("the phase view does not draw itself (see %s)" % s.screenshot("phase-view"))
    s.click(x + w // 2, y + h // 2, button=3)
    for _ in deadline_loop(20, "the phase view's right-click menu"):
        s.check_alive()
        item = miss_menu_item(s)
        if item is not None and showing(item):
            break
    s.settle(0.5)
    screen = s.grab()
    fill = steps.key_column_marks(s, screen, "Fill view")
    clear = steps.key_column_marks(s, screen, "Clear root")
    shot = s.screenshot("phase-view-menu")
    if fill < 6:
        raise Failure("the phase view's Fill view shows no key (see %s)" % shot)
    if clear > 0:
        raise Failure("the phase view's Clear root, bound to no key, shows one (see %s)" % shot)
    s.key("Escape")
    for _ in deadline_loop(20, "the right-click menu to close"):
        item = miss_menu_item(s)
        if item is None or not showing(item):
            break
    steps.quit_program(s)
