"""A box made with the mouse in the top viewport of a new scene: F4 shows
the Quad View layout (its lower left pane is the top view); the viewport's
context menu chooses Creation Object > Box; a drag draws the box's
rectangle, the release starts its height, a move up raises it and a click
finishes it. Edit > Undo then reads "Undo Created mesh object", and the
top view shows the box where the rectangle was drawn."""


from qmacc import Failure
import steps



def changed_pixels(before, after, box):
    x0, y0, x1, y1 = box
    return sum(1 for x in range(x0, x1, 2) for y in range(y0, y1, 2)
               if max(abs(a - b) for a, b in zip(before.pixel(x, y), after.pixel(x, y))) > 40)


def run(s):
    (mx, my, mw, mh), at, (menu_x, menu_y) = steps.boxes_from_the_top_view(s)
    before = steps.steady_picture(s, (mx, my + mh // 2, mw // 2, mh // 2))
    x0, y0 = at(0.12, 0.58)
    x1, y1 = at(0.26, 0.70)
    s.drag(x0, y0, x1, y1)
    s.settle(0.3)
    s.move(x1, y1 - 30)
    s.settle(0.3)
    s.move(x1, y1 - 60)
    s.settle(0.3)
    s.click(x1, y1 - 60)
    s.settle(1.0)
    undo = steps.undo_item_naming(s, "Created mesh object")
    if "Created mesh object" not in undo:
        raise Failure("Edit > Undo reads %r after the box (see %s)" % (undo, s.screenshot("after-box")))
    after = s.grab()
    shot = s.screenshot("box-in-top-view")
    if changed_pixels(before, after, (x0 + 2, y0 + 2, x1 - 2, y1 - 2)) + \
            changed_pixels(before, after, (x0 - 3, y0 - 3, x1 + 4, y0 + 4)) < 10:
        raise Failure("the top view shows nothing new where the box was drawn (see %s)" % shot)
    steps.quit_program(s, save="No")
