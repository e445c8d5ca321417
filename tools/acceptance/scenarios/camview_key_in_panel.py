"""A camera-view key pressed while the keyboard focus is in a panel: after
a tracker made by a click, a click on the Trackers panel's Create button
puts the focus there, and H (the camera view's "Hand Animated") then makes
the tracker hand-animated in the camera view, which Edit > Undo names
"Tracker Hand Animated"."""

import pyatspi

import steps
from qmacc import Failure, deadline_loop

CREATE = 8  # the Trackers panel's Create button, in its template's order


def run(s):
    steps.scene_with_clicked_tracker(s)
    create = steps.tracker_panel_controls(s)[CREATE]
    s.click_element(create)
    for _ in deadline_loop(20, "the keyboard focus on the Trackers panel's Create button"):
        s.check_alive()
        if create.getState().contains(pyatspi.STATE_FOCUSED):
            break
        s.settle(0.2)
    s.key("h")
    undo = steps.undo_item_naming(s, "Tracker Hand Animated")
    if "Tracker Hand Animated" not in undo:
        raise Failure("Edit > Undo reads %r after H with the focus in the panel (see %s)"
                      % (undo, s.screenshot("after-key")))
    s.screenshot("hand-animated")
    steps.quit_program(s, save="No")
