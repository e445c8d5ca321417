"""Two boxes made in a row in the Quad layout's top view: the first from the
view menu's Creation Object > Box, drawn and given its height. The box made
ends the create mode: the view menu's 3-D > Create is no longer checked, and
choosing it makes the next drag a second box, so Edit > Undo reads "Undo
Created mesh object" twice over (not a "Lasso Selection")."""


from qmacc import Failure, deadline_loop, extents
import steps


def draw_box(s, at, fx0, fy0, fx1, fy1):
    steps.draw_box(s, *at(fx0, fy0), *at(fx1, fy1))


def create_checked(s, menu_at):
    """Whether the top view's 3-D > Create shows its check mark; the menu is
    closed again."""
    import pyatspi
    s.click(menu_at[0], menu_at[1], button=3)
    found = {}
    for name, role, under in (("3-D", "menu", None), ("Create", "menu item", "3-D")):
        for _ in deadline_loop(20, "the view menu's %s" % name):
            s.check_alive()
            item = steps.popup_item(s, role, name, found.get(under))
            if item is not None:
                break
        found[name] = item
        x, y, w, h = extents(item)
        s.move(x + w // 2, y + h // 2)
        s.settle(0.5)
    checked = found["Create"].getState().contains(pyatspi.STATE_CHECKED)
    for _ in range(2):
        s.key("Escape")
        s.settle(0.3)
    return checked


def run(s):
    (mx, my, mw, mh), at, menu = steps.boxes_from_the_top_view(s)
    draw_box(s, at, 0.12, 0.58, 0.22, 0.68)
    first = steps.undo_item_naming(s, "Created mesh object")
    if "Created mesh object" not in first:
        raise Failure("Edit > Undo reads %r after the first box (see %s)" % (first, s.screenshot("first-box")))
    if create_checked(s, menu):
        raise Failure("3-D > Create is still checked after the box was made (see %s)"
                      % s.screenshot("create-after-box"))
    s.click(menu[0], menu[1], button=3)
    steps.choose_from_popup(s, "3-D", "Create")
    s.settle(0.5)
    draw_box(s, at, 0.30, 0.58, 0.40, 0.68)
    second = steps.undo_item(s)
    if "Created mesh object" not in second:
        raise Failure("Edit > Undo reads %r after the second box, not its creation (see %s)"
                      % (second, s.screenshot("second-box")))
    # Undo the second box: the step before it is the first box, so two were made.
    s.menu("Edit", second)
    s.settle(1.0)
    before = steps.undo_item(s)
    if "Created mesh object" not in before:
        raise Failure("after undoing the second box Edit > Undo reads %r (see %s)"
                      % (before, s.screenshot("after-undo")))
    steps.quit_program(s, save="No")
