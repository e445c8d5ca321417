"""Window > Rotoscope shows the roto panel; its Create tool draws a spline
in the camera view (the centre, three points, a right click) as one undo
step "Create spline", and its Box tool drags out a box as "Create Spline
Box"."""

import os

import shots
import steps

# Controls of the roto panel, in its template's order (the layer list comes
# with its scroll bar).
BOX, CREATE = 11, 12
PANEL_CONTROLS = 20


def image_point(box, x, y):
    return steps.to_screen(box, x, y, (shots.WIDTH, shots.HEIGHT))


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    s.menu("Window", "Rotoscope")
    s.settle(0.5)
    controls = steps.docked_panel_controls(s, PANEL_CONTROLS, "the roto panel")
    s.screenshot("roto-panel")

    s.click_element(controls[CREATE])
    s.settle(0.3)
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    for x, y in ((100, 100), (60, 50), (170, 60), (150, 170)):
        s.click(*image_point(box, x, y))
        s.settle(0.2)
    s.move(*image_point(box, 130, 170))
    s.settle(0.2)
    s.click(*image_point(box, 130, 170), button=3)
    s.settle(0.5)
    s.screenshot("spline-drawn")
    steps.wait_undo_step(s, "Create spline")

    controls = steps.docked_panel_controls(s, PANEL_CONTROLS, "the roto panel")
    s.click_element(controls[BOX])
    s.settle(0.3)
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    x0, y0 = image_point(box, 40, 40)
    x1, y1 = image_point(box, 100, 90)
    s.drag(x0, y0, x1, y1)
    s.settle(0.5)
    s.screenshot("box-drawn")
    steps.wait_undo_step(s, "Create Spline Box")
    steps.quit_program(s, save="No")
