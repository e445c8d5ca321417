"""Shot > Edit Shot, full form: the sensor size's "mm" button switches to
inches ("in") and back, and Cancel leaves no undo step."""

import os

import shots
import steps
from qmacc import BUTTON_ROLES


def unit_button(s, name):
    """Waits for the unit button to read `name`."""
    return s.find(lambda a: a.getRoleName() in BUTTON_ROLES and a.name == name, seconds=10,
                  what='the unit button reading "%s"' % name)


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    steps.camera_view_shows(s, first)
    steps.edit_shot_full_form(s)
    unit_button(s, "mm")
    s.press_button("mm")
    s.settle(0.3)
    unit_button(s, "in")
    s.screenshot("inches")
    s.press_button("in")
    s.settle(0.3)
    unit_button(s, "mm")
    s.press_button("Cancel")
    s.settle(0.5)
    steps.quit_program(s, save="No")
