"""Shot > Write Distortion Maps on a new scene's PNG sequence: the save
chooser (DPX first) takes maps/undist.dpx, and the undistortion map and its
"Redistort" partner are written beside it as 16-bit RGBA DPX files of the
shot's size, which oiiotool reads, remembered as one undo step named
"Set UVMap file name"."""

import os

from qmacc import Failure, run_tool
import shots
import steps


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    maps = os.path.join(s.files, "maps")
    os.makedirs(maps)
    undist = os.path.join(maps, "undist.dpx")
    redist = os.path.join(maps, "undistRedistort.dpx")
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Shot", "Write Distortion Maps")
    chooser = s.find(lambda a: a.getRoleName() == "file chooser", seconds=30, what="the map chooser")
    s.settle(0.3)
    s.screenshot("map-chooser")
    steps.type_path(s, chooser, undist, "ctrl+a")
    s.press_button("Save")
    try:
        steps.wait_until(s, lambda: os.path.exists(redist), 60, "both map files")
    except Failure:
        raise Failure("no maps; the folder holds %r" % sorted(os.listdir(maps)))
    if "Set UVMap file name" not in steps.undo_item(s):
        raise Failure("Edit > Undo does not name the map file step")
    want = "%4d x %4d, 4 channel, uint16 dpx" % (shots.WIDTH, shots.HEIGHT)
    for path in (undist, redist):
        out = run_tool(["oiiotool", "--info", path])
        if want not in out.stdout:
            raise Failure("%s: %r, not a %s map" % (path, out.stdout.strip(), want))
    s.screenshot("maps-written")
    steps.quit_program(s, save="No")
