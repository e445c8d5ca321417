"""After New, the Summary and Feature panels' motion-configuration lists
show, closed, the configuration the shot's camera tracks with ("Default"),
not a blank box."""

import os

from qmacc import Failure, shown_entry
import shots
import steps

CHOICE = "Default"


def closed_choices(s, panel, min_controls):
    """The shown choices of the docked panel's drop-down lists."""
    controls = steps.docked_panel_controls(s, min_controls, "the %s panel" % panel)
    return [shown_entry(c) for c in controls if c.getRoleName() == "combo box"]


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    for panel, item, count in (("summary", "Summary", 20), ("feature", "Feature", 16)):
        s.menu("Window", item)
        s.settle(0.5)
        path = s.screenshot(panel + "-panel")
        shown = closed_choices(s, panel, count)
        if CHOICE not in shown:
            raise Failure("the %s panel's drop-down lists show %r, none %r (see %s)" % (panel, shown, CHOICE, path))
    steps.quit_program(s, save="No")
