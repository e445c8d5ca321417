"""A box's height is taken only from the view: in the Quad layout's top
view a box's rectangle is drawn (Creation Object > Box from the view's
menu), and while it waits for the click that sets its height the status
line reads the pointer's place ("X: ... Z: ...") and a click on the time
bar below finishes nothing. Escape then drops the waiting box, so Edit >
Undo does not read "Undo Created mesh object"."""


from qmacc import Failure
import steps


def run(s):
    (mx, my, mw, mh), at, (menu_x, menu_y) = steps.boxes_from_the_top_view(s)
    before = steps.undo_item(s)
    x0, y0 = at(0.12, 0.58)
    x1, y1 = at(0.26, 0.70)
    s.drag(x0, y0, x1, y1)
    s.settle(0.3)
    # The pointer goes on moving, a pixel at a time, as a hand's does: on a
    # loaded machine the first move may come before the box waits for its
    # height.
    moves = [0]

    def readout_after_a_move():
        moves[0] += 1
        s.move(x1, y1 - 30 - moves[0] % 2)
        s.settle(0.3)
        return steps.pointer_readout(s) != ""
    steps.wait_until(s, readout_after_a_move, 30, "the status line's read-out of the pointer")
    tx, ty, tw, th = steps.time_bar_area(s)
    s.move(tx + tw // 2, ty + th // 2)
    s.settle(0.3)
    s.click(tx + tw // 2, ty + th // 2)
    s.settle(1.0)
    s.key("Escape")
    s.settle(1.0)
    undo = steps.undo_item(s)
    if "Created mesh object" in undo:
        raise Failure("a click on the time bar finished the box: Edit > Undo reads %r (see %s)"
                      % (undo, s.screenshot("after-time-bar")))
    if undo != before:
        raise Failure("Edit > Undo reads %r after the dropped box, %r before it (see %s)"
                      % (undo, before, s.screenshot("after-escape")))
    steps.quit_program(s, save="No")
