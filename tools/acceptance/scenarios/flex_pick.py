"""A flex made as a user makes one (Creation Object > Flex in the floating
perspective view locked to the camera, its points placed with the mouse and
a right click to end it, "Created new flex") is picked by a plain click on
it in the camera view: once a click on empty image has cleared the
selection (the status line reads "Sel: (none)" and the flex shows in its
own colour), a click on the flex's line selects it: the camera view draws
it in its selected colour and the status line names it."""

import os

from qmacc import Failure, deadline_loop
import shots
import steps


def selection_read_out(s, x, y, seconds=20):
    """The selection that the status line names while the pointer is over
    (x, y) of the camera view: the text after "Sel: "."""
    wiggle = 0
    for _ in deadline_loop(seconds, "the status line's selection with the pointer at %d,%d" % (x, y)):
        s.check_alive()
        s.move(x + wiggle, y)
        wiggle = 1 - wiggle
        try:
            label = s.find(lambda a: a.getRoleName() == "label" and a.name.startswith("X: ") and "Sel: " in a.name,
                           seconds=1, what="the status line")
        except Failure:
            continue
        return label.name.split("Sel: ", 1)[1].split("\t")[0].strip()


def flex_pixels(screen, box, test):
    """The screen points inside box whose colour passes test."""
    bx, by, bw, bh = box
    return [(x, y) for y in range(by + 2, by + bh - 2) for x in range(bx + 2, bx + bw - 2)
            if test(screen.pixel(x, y))]


def unselected(p):  # "Flex 3-d curve", for a flex without a colour of its own
    r, g, b = p
    return r < 70 and g > 150 and b > 150


def selected(p):  # "Flex 3-d, selected "
    r, g, b = p
    return r > 200 and 140 < g < 230 and b < 90


def draw_flex(s, view):
    """In the perspective view locked to the camera, Creation Object > Flex
    from its menu: a drag for the first two points below the horizon, a
    move and a click for the third, and a right click to end it."""
    x, y, w, h = s.geometry(view)

    def at(fx, fy):
        return x + int(w * fx), y + int(h * fy)

    def menu(*path):
        s.click(*at(0.5, 0.3), button=3)
        steps.choose_from_popup(s, *path)
        s.settle(0.5)
    menu("Lock to Current Cam.")
    menu("Creation Object", "Flex")
    s.drag(*at(0.30, 0.75), *at(0.50, 0.82))
    s.settle(0.3)
    s.move(*at(0.60, 0.80))
    s.settle(0.3)
    s.move(*at(0.70, 0.75))
    s.settle(0.3)
    s.click(*at(0.70, 0.75))
    s.settle(0.3)
    s.click(*at(0.70, 0.75), button=3)
    s.settle(0.5)


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    controls = steps.flex_panel(s)
    view, _ = steps.floating_perspective(s)
    draw_flex(s, view)
    s.screenshot("flex-drawn")
    steps.wait_undo_step(s, "Created new flex")

    s.activate(s.wait_window(steps.CAMERA_VIEW))
    s.settle(0.5)
    # Empty image, clear of the feature and of the flex low in the frame.
    empty = steps.to_screen(box, shots.WIDTH * 0.9, shots.HEIGHT * 0.1, (shots.WIDTH, shots.HEIGHT))
    s.click(*empty)
    screen = steps.steady_picture(s, box, until=lambda shot: len(flex_pixels(shot, box, unselected)) >= 10)
    line = flex_pixels(screen, box, unselected)
    shot = s.screenshot("unselected")
    if len(line) < 10:
        raise Failure("the camera view shows no flex line once the selection is cleared (see %s)" % shot)
    before = selection_read_out(s, *empty)
    if before != "(none)":
        raise Failure("the status line names %r as the selection after a click on empty image" % before)

    x, y = line[len(line) // 2]
    s.click(x, y)
    screen = steps.steady_picture(s, box, until=lambda shot: len(flex_pixels(shot, box, selected)) >= 10)
    shot = s.screenshot("picked")
    if len(flex_pixels(screen, box, selected)) < 10:
        raise Failure("a click on the flex's line at (%d, %d) did not select it: it is not drawn in its selected "
                      "colour (see %s)" % (x, y, shot))
    after = selection_read_out(s, x, y)
    if not after.startswith("Flex"):
        raise Failure("the status line names %r as the selection after the click on the flex (see %s)"
                      % (after, shot))
    steps.quit_program(s, save="No")
