"""Window > 3-D Panel shows the 3-D object panel; its Whole button selects
the active camera as one undo step "Select active object", and Make Key then
toggles the camera's path key at the current frame as "Set path key"."""

import os

import shots
import steps

# Controls of the 3-D object panel, in its template's order.
MAKE_KEY, WHOLE = 19, 20
PANEL_CONTROLS = 30  # more than any other docked panel of a new scene shows


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "3-D Panel")
    s.settle(0.5)
    controls = steps.docked_panel_controls(s, PANEL_CONTROLS, "the 3-D object panel")
    s.screenshot("xyz-panel")
    s.click_element(controls[WHOLE])
    steps.wait_undo_step(s, "Select active object")
    controls = steps.docked_panel_controls(s, PANEL_CONTROLS, "the 3-D object panel")
    s.click_element(controls[MAKE_KEY])
    steps.wait_undo_step(s, "Set path key")
    s.screenshot("xyz-after-key")
    steps.quit_program(s, save="No")
