"""The planar panel's More button floats the Planar Options panel; with a
planar tracker made by four clicks, the Options panel's Create button and
three clicks and a right click in the camera view draw an in-plane mask as
one undo step "Create in-plane mask". The Options panel's stacking-order
buttons show their arrow icons (from the panels' icon sheet) in place of
their cut captions."""

import os

from qmacc import Failure, extents
import shots
import steps

# Controls of the planar panel, in its template's order.
CREATE, MORE = 9, 20
PANEL_CONTROLS = 41
# The tracker's corners, image pixels, in clicking order, and the mask's
# vertices, off the tracker's outline and grid.
CORNERS = [(96, 72), (224, 72), (224, 168), (96, 168)]
MASK = [(40, 40), (70, 40), (70, 60)]

# The icon sheet's greys: light while enabled, dimmer while disabled.
ICON_GREYS = (215, 105)


def check_arrow(s, button, name, point_up):
    """The button shows an arrow in the icon sheet's grey: wider at its base
    than at its point (a caption would be neither)."""
    x, y, w, h = extents(button)
    screen = s.grab()

    def inked(j):
        return sum(1 for i in range(x, x + w)
                   if any(all(abs(c - g) <= 6 for c in screen.pixel(i, j)[:3]) for g in ICON_GREYS))
    rows = [inked(j) for j in range(y, y + h)]
    top, bottom = sum(rows[:h // 2]), sum(rows[h - h // 2:])
    if sum(rows) < 12 or (bottom <= top if point_up else top <= bottom):
        raise Failure("the %r button shows no arrow of the icon sheet (rows %r; see %s)"
                      % (name, rows, s.screenshot("stack-icons")))


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    size = (shots.WIDTH, shots.HEIGHT)
    s.menu("Window", "Planar")
    s.settle(0.5)
    controls = steps.docked_panel_controls(s, PANEL_CONTROLS, "the planar panel")
    s.click_element(controls[CREATE])
    s.settle(0.3)
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    for x, y in CORNERS:
        s.click(*steps.to_screen(box, x, y, size))
        s.settle(0.3)
    steps.wait_undo_step(s, "Create planar tracker")

    controls = steps.docked_panel_controls(s, PANEL_CONTROLS, "the planar panel")
    s.click_element(controls[MORE])
    s.wait_window("Planar Options")
    s.settle(0.5)
    s.screenshot("planar-options")
    for name, point_up in (("Move Up in ZOrder", True), ("Move Down in ZOrder", False)):
        check_arrow(s, s.find_named("push button", name, seconds=10), name, point_up)
    s.press_button("Create")
    s.settle(0.3)
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    for x, y in MASK:
        s.click(*steps.to_screen(box, x, y, size))
        s.settle(0.2)
    s.move(*steps.to_screen(box, 50, 70, size))
    s.settle(0.2)
    s.click(*steps.to_screen(box, 50, 70, size), button=3)
    s.settle(0.5)
    s.screenshot("mask-drawn")
    steps.wait_undo_step(s, "Create in-plane mask")
    steps.quit_program(s, save="No")
