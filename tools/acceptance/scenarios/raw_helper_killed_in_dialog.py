"""A camera-raw helper that dies while the shot settings are open: File >
New with an R3D clip decoded by r3dhost (the test library in a staged
copy) reads the clip for its settings dialog, and the helper is killed
while the dialog shows; OK opens the shot with a new helper, which decodes
every frame, and the status line does not go on saying that the helper
stopped."""

import steps

from qmacc import Failure
from scenarios.new_r3d_clip import new_scene_with_r3d_clip
from scenarios.raw_helper_killed import STOPPED, helpers_of, kill_the_helper, status_shows, status_stops_saying


def run(s):
    box = new_scene_with_r3d_clip(s, frames=3, before_ok=lambda: kill_the_helper(s))
    for frame in range(1, 3):
        steps.step_frames(s, 1)
        steps.check_feature(s, box, frame, seconds=30)
    helpers = helpers_of(s.proc.pid, "r3dhost")
    if len(helpers) != 1:
        raise Failure("expected one new r3dhost after the shot settings were OK'd, found %r" % helpers)
    status_stops_saying(s, STOPPED, 20)
    s.screenshot("served-again")
    if status_shows(s, STOPPED, seconds=2):
        raise Failure("the status line says the helper stopped while a new one serves every frame")
    steps.quit_program(s, save="No")
