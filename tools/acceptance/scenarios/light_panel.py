"""Window > Lights shows the light panel; its New Light button adds a light
as one undo step "Add Light", and New Ray gives it a ray as "New Ray"."""

import os

import shots
import steps

# Controls of the light panel, in its template's order.
NEW_LIGHT, NEW_RAY = 0, 9
PANEL_CONTROLS = 21


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Lights")
    s.settle(0.5)
    controls = steps.docked_panel_controls(s, PANEL_CONTROLS, "the light panel")
    s.screenshot("light-panel")
    s.click_element(controls[NEW_LIGHT])
    steps.wait_undo_step(s, "Add Light")
    controls = steps.docked_panel_controls(s, PANEL_CONTROLS, "the light panel")
    s.click_element(controls[NEW_RAY])
    steps.wait_undo_step(s, "New Ray")
    s.screenshot("light-with-ray")
    steps.quit_program(s, save="No")
