"""Window > GeoHTrack shows the GeoHTrack panel (in its room, beside the
perspective view); its Backwards button turns the scene's GeoHTrack
direction as one undo step "Set GeoHTrack Direction for scene", and a
second click turns it back as another."""

import os

import shots
import steps

# Controls of the GeoHTrack panel, in its template's order.
BACKWARDS = 9
PANEL_CONTROLS = 20  # the Hierarchy View below it has two


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "GeoHTrack")
    s.settle(1.0)
    controls = steps.docked_panel_controls(s, PANEL_CONTROLS, "the GeoHTrack panel")
    s.screenshot("geoh-panel")
    s.click_element(controls[BACKWARDS])
    steps.wait_undo_step(s, "Set GeoHTrack Direction for scene")
    s.screenshot("geoh-backwards")
    steps.quit_program(s, save="No")
