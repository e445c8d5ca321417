"""Window > Planar shows the planar panel; its Create button, then four
clicks in the camera view (top-left, top-right, bottom-right, bottom-left)
make a planar tracker as one undo step "Create planar tracker", drawn
along the clicked outline."""

import os

from qmacc import Failure
import shots
import steps

# Controls of the planar panel, in its template's order.
CREATE = 9
PANEL_CONTROLS = 41
# The corners clicked, image pixels, in clicking order.
CORNERS = [(96, 72), (224, 72), (224, 168), (96, 168)]


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    s.menu("Window", "Planar")
    s.settle(0.5)
    controls = steps.docked_panel_controls(s, PANEL_CONTROLS, "the planar panel")
    s.screenshot("planar-panel")
    s.click_element(controls[CREATE])
    s.settle(0.3)
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    size = (shots.WIDTH, shots.HEIGHT)
    for x, y in CORNERS:
        s.click(*steps.to_screen(box, x, y, size))
        s.settle(0.3)
    steps.wait_undo_step(s, "Create planar tracker")
    s.settle(0.5)
    s.screenshot("planar-created")
    # The selected outline runs along the top edge, between the first two clicks.
    if steps.overlay_pixels(s, box, 160, 72, radius=6) < 5:
        raise Failure("no planar tracker outline drawn along the clicked top edge")
    steps.quit_program(s, save="No")
