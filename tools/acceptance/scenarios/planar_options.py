"""The planar panel's More button floats the Planar Options panel; with a
planar tracker made by four clicks, the Options panel's Create button and
three clicks and a right click in the camera view draw an in-plane mask as
one undo step "Create in-plane mask"."""

import os

import shots
import steps

# Controls of the planar panel, in its template's order.
CREATE, MORE = 9, 20
PANEL_CONTROLS = 41
# The tracker's corners, image pixels, in clicking order, and the mask's
# vertices, off the tracker's outline and grid.
CORNERS = [(96, 72), (224, 72), (224, 168), (96, 168)]
MASK = [(40, 40), (70, 40), (70, 60)]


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
