"""Window > Flexes shows the flex panel once a room named Flex exists (the
factory rooms have none: one is added from the room tabs' menu); its New Curve button adds a curve
as one undo step "Add curve", and two clicks and a right click in the
camera view place it as "Create curve"."""

import os

import shots
import steps


def image_point(box, x, y):
    return steps.to_screen(box, x, y, (shots.WIDTH, shots.HEIGHT))


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    controls = steps.flex_panel(s)
    s.screenshot("flex-panel")
    s.click_element(controls[steps.FLEX_NEW_CURVE])
    steps.wait_undo_step(s, "Add curve")

    s.activate(s.wait_window(steps.CAMERA_VIEW))
    for x, y in ((60, 60), (150, 90), (260, 70)):
        s.click(*image_point(box, x, y))
        s.settle(0.2)
    s.move(*image_point(box, 280, 200))
    s.settle(0.2)
    s.click(*image_point(box, 280, 200), button=3)
    s.settle(0.5)
    s.screenshot("curve-placed")
    steps.wait_undo_step(s, "Create curve")
    steps.quit_program(s, save="No")
