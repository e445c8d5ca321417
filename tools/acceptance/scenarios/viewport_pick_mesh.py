"""A mesh picked by a click in the top viewport: after File > New and F4
(the Quad View layout, whose lower left pane is the top view), a box is made
with the mouse as in create_box, and the viewport's context menu's 3-D >
Move ends creation. A click on a clear spot inside the box's outline finds
no mesh there (the viewport picks a mesh by its wires) and reads "Deselect
in viewport"; a click on its left edge reads "Select in viewport", and the
edge turns to the selected mesh colour."""


from qmacc import Failure
import steps



def differs(a, b):
    return max(abs(p - q) for p, q in zip(a, b)) > 40


def click_and_read(s, x, y, label):
    s.click(x, y)
    return steps.undo_item_naming(s, label)


def run(s):
    (mx, my, mw, mh), at, (menu_x, menu_y) = steps.boxes_from_the_top_view(s)
    empty = steps.steady_picture(s, (mx, my + mh // 2, mw // 2, mh // 2))
    x0, y0 = at(0.12, 0.58)
    x1, y1 = at(0.26, 0.70)
    steps.draw_box(s, x0, y0, x1, y1)
    s.click(menu_x, menu_y, button=3)
    steps.choose_from_popup(s, "3-D", "Move")
    made = steps.steady_picture(s, (mx, my + mh // 2, mw // 2, mh // 2))
    shot = s.screenshot("box-made")
    # The box's wires: what it drew near the rectangle (it snaps to the grid
    # and its sides are divided, so neither its edges nor a clear spot
    # inside are known beforehand).
    wires = set((x, y) for x in range(x0 - 60, x1 + 60) for y in range(y0 - 60, y1 + 60)
                if differs(empty.pixel(x, y), made.pixel(x, y)))
    if len(wires) < 20:
        raise Failure("the top view shows no box (see %s)" % shot)
    left = min(x for x, _ in wires)
    top, bottom = min(y for _, y in wires), max(y for _, y in wires)
    right = max(x for x, _ in wires)

    def clearance(x, y, r=9):
        return all((x + dx, y + dy) not in wires for dx in range(-r, r + 1) for dy in range(-r, r + 1))
    inside = next(((x, y) for y in range(top + 10, bottom - 9, 2) for x in range(left + 10, right - 9, 2)
                   if clearance(x, y)), None)
    if inside is None:
        raise Failure("no clear spot inside the box's outline (see %s)" % shot)
    undo = click_and_read(s, *inside, "Deselect in viewport")
    shot = s.screenshot("clicked-inside")
    if "Deselect in viewport" not in undo:
        raise Failure("a click inside the box's outline at %r reads %r (see %s)" % (inside, undo, shot))
    unselected = s.grab()
    # The left edge's pixels away from its ends.
    column = sorted(y for x, y in wires if x == left)
    row = column[len(column) // 2]
    edge = [(x, y) for x in range(left - 2, left + 3) for y in range(row - 6, row + 7) if (x, y) in wires]
    undo = click_and_read(s, left, row, "Select in viewport")
    shot = s.screenshot("clicked-edge")
    if "Select in viewport" not in undo or "Deselect" in undo:
        raise Failure("a click on the box's edge at %r reads %r (see %s)" % ((left, row), undo, shot))
    selected = s.grab()
    if not any(differs(unselected.pixel(x, y), selected.pixel(x, y)) for x, y in edge):
        raise Failure("the box's edge did not change colour when selected (see %s)" % shot)
    steps.quit_program(s, save="No")
