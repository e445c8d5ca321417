"""The floating perspective view's View > "Path-relative handles" item: chosen
once it is checked when the menu opens again; chosen again the check goes."""

from qmacc import Failure, deadline_loop, extents, find_in, showing
import steps

PERSPECTIVE = "Perspective Window"


def open_item(s, popup, name):
    """Opens the popup's submenu (not the menu bar's menu of that name) and
    points at its item, which it returns."""
    def in_popup(a):
        return (a.getRoleName() == "menu" and a.name == popup and showing(a)
                and a.parent is not None and a.parent.getRoleName() != "menu bar")
    here = None
    for label in (popup, name):
        for _ in deadline_loop(20, "popup item %r" % label):
            s.check_alive()
            item = (find_in(s.application(), in_popup) if here is None
                    else steps.popup_item(s, "menu item", label, here))
            if item is not None:
                break
        x, y, w, h = extents(item)
        s.move(x + w // 2, y + h // 2)
        s.settle(0.3)
        here = item
    return here


def checked(s, popup, name):
    """Whether the item of the open popup's submenu is checked; the popup is
    closed again."""
    import pyatspi
    on = open_item(s, popup, name).getState().contains(pyatspi.STATE_CHECKED)
    for _ in range(2):
        s.key("Escape")
        s.settle(0.3)
    return on


def run(s):
    steps.first_start(s)
    s.menu("Window", "Floating Perspective")
    view = s.wait_window(PERSPECTIVE)
    s.settle(1.0)
    x, y, w, h = s.geometry(view)
    # The first left click asks once about Maya-style navigation.
    s.click(x + w // 2, y + int(h * 0.8))
    steps.answer_alert(s, "Quillmere Perspective View", "No")
    s.settle(0.5)
    for want in (True, False):
        s.click(x + w // 2, y + int(h * 0.8), button=3)
        x0, y0, w0, h0 = extents(open_item(s, "View", "Path-relative handles"))
        s.click(x0 + w0 // 2, y0 + h0 // 2)
        s.settle(0.5)
        s.click(x + w // 2, y + int(h * 0.8), button=3)
        if checked(s, "View", "Path-relative handles") != want:
            raise Failure("after choosing Path-relative handles its check mark is %s (see %s)"
                          % ("off" if want else "on", s.screenshot("path-handles")))
    # A view switch leaves the scene unchanged: no save question.
    steps.quit_program(s)
