"""Shot > Add Moving Object chosen in the Graphs room, which shows no camera
pane: the Trackers room entered afterwards shows the new object in its
camera pane, so a tracker made there by a click belongs to the moving
object, which stays the active one (the main window names it); with View >
"Only this objects' trackers" on, the tracker goes once the pane's menu
turns it to the camera."""

import os

from qmacc import Failure
import shots
import steps
from scenarios.moving_object_tracker import MOVING, gone_from_camera
from scenarios.rooms_after_new import GRAPHS_TAB

TRACKERS_TAB = 3  # the factory rooms' fourth tab


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    steps.camera_pane_shows(s, first)
    row, tabs, _ = steps.room_bar(s)
    s.click(tabs[GRAPHS_TAB], row)
    s.settle(2)
    s.menu("Shot", "Add Moving Object")
    steps.main_window(s, contains=MOVING)
    s.click(tabs[TRACKERS_TAB], row)
    s.settle(2)
    box = steps.camera_pane_shows(s, first)
    s.screenshot("trackers-room")
    s.click_element(steps.tracker_panel_controls(s)[8])  # Create
    s.settle(0.3)
    steps.click_feature(s, box)
    steps.check_tracker_at(s, box, 0)
    title = steps.main_window(s)
    if MOVING not in title:
        raise Failure("after the click the main window names %r: the active object went back (see %s)"
                      % (title, s.screenshot("title")))
    gone_from_camera(s, box)
    steps.quit_program(s, save="No")
