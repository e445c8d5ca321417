"""Shot > Add Moving Object turns the camera pane to the new object, so a
tracker made by a click there afterwards belongs to the moving object:
with View > "Only this objects' trackers" on, the pane shows it while it
shows the moving object and not once its menu turns it to the camera."""

import os

from qmacc import Failure
import shots
import steps

CAMERA, MOVING = "Camera01", "Object01"


def pane_shows(s, box, name):
    """The camera pane's right-click menu turns the pane to the object
    `name`."""
    x, y = steps.to_screen(box, shots.WIDTH * 0.85, shots.HEIGHT * 0.85, (shots.WIDTH, shots.HEIGHT))
    s.click(x, y, button=3)
    steps.choose_from_popup(s, name)
    s.settle(1.0)


def tracker_gone(s, box, seconds=20):
    """Whether no tracker shows on the feature within `seconds`: the pane
    may take its time to redraw."""
    x, y = shots.feature_at(0)
    try:
        steps.wait_until(s, lambda: steps.overlay_pixels(s, box, x, y) < 10, seconds, "the tracker to go")
        return True
    except Failure:
        return False


def gone_from_camera(s, box):
    """With View > "Only this objects' trackers" on and the pane turned to
    the camera, the tracker just made on the feature does not show: it
    belongs to the moving object."""
    s.menu("View", "Only this objects' trackers")
    s.settle(0.5)
    pane_shows(s, box, CAMERA)
    if not tracker_gone(s, box):
        raise Failure("the new tracker shows over the camera with only its trackers shown: it was made on the "
                      "camera (see %s)" % s.screenshot("camera"))


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    steps.press_tracker_create(s)
    box = steps.camera_pane_shows(s, first)
    s.menu("Shot", "Add Moving Object")
    steps.main_window(s, contains=MOVING)
    s.settle(1.0)
    steps.click_feature(s, box)
    steps.check_tracker_at(s, box, 0)
    s.screenshot("tracker-made")
    gone_from_camera(s, box)
    s.screenshot("camera")
    pane_shows(s, box, MOVING)
    steps.check_tracker_at(s, box, 0)
    s.screenshot("moving")
    steps.quit_program(s, save="No")
