"""A tracker made by a click, then Window > Coordinates: a right click on
the nudge spinner aligns the selected tracker's seed to its camera ray as
one undo step "Align 3D seeds from 2D"."""

import os

from qmacc import extents
import shots
import steps

# The nudge spinner's place in the coordinate panel's template.
NUDGE = 10
PANEL_CONTROLS = 29  # the trackers panel, had before, has more


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    steps.create_tracker_by_click(s, box)
    steps.check_tracker_at(s, box, 0)
    s.menu("Window", "Coordinates")
    s.settle(0.5)
    main = steps.main_element(s)
    panel = s.find(lambda a: a.getRoleName() == "panel" and a.childCount == PANEL_CONTROLS, main, 20,
                   "the coordinate panel")
    controls = [panel.getChildAtIndex(i) for i in range(panel.childCount)]
    s.screenshot("coordinate-panel")
    x, y, w, h = extents(controls[NUDGE])
    s.click(x + w // 2, y + h // 2, button=3)
    steps.wait_undo_step(s, "Align 3D seeds from 2D")
    s.screenshot("seed-aligned")
    steps.quit_program(s, save="No")
