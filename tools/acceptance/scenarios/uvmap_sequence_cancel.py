"""Shot > Write Undistortion Sequence on a long shot: the save chooser takes
the first frame's name, the progress window "Writing UVMaps" shows, and its
Cancel ends the run part way: the message says the sequence was not
written whole, and the maps written so far are whole DPX files of the
shot's size, numbered on from the first."""

import os
import shutil

from qmacc import Failure, run_tool
import steps

WIDTH, HEIGHT, FRAMES = 960, 540, 400
PROGRESS = "Writing UVMaps"


def make_long_shot(folder):
    """FRAMES copies of one flat frame: the maps depend on the shot's size
    and lens only."""
    os.makedirs(folder)
    first = os.path.join(folder, "long_0001.png")
    run_tool(["oiiotool", "--pattern", "constant:color=0.3,0.5,0.2", "%dx%d" % (WIDTH, HEIGHT), "3",
              "-d", "uint8", "-o", first])
    for f in range(2, FRAMES + 1):
        shutil.copyfile(first, os.path.join(folder, "long_%04d.png" % f))
    return first


def run(s):
    first = make_long_shot(os.path.join(s.files, "long"))
    maps = os.path.join(s.files, "maps")
    os.makedirs(maps)
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Shot", "Write Undistortion Sequence")
    chooser = s.find(lambda a: a.getRoleName() == "file chooser", seconds=30, what="the sequence chooser")
    s.settle(0.3)
    steps.type_path(s, chooser, os.path.join(maps, "und_0001.dpx"), "ctrl+a")
    steps.press_to_close(s, chooser, "Save")
    s.wait_window(PROGRESS, seconds=30)
    # Some maps first, so that the ones so far are more than none.
    steps.wait_until(s, lambda: len(os.listdir(maps)) >= 2, 60, "the first maps")
    s.screenshot("progress")
    s.press_button("Cancel")
    s.wait_no_window(PROGRESS, seconds=60)
    steps.dismiss_alert(s, "Couldn't write the undistortion file", "the message after Cancel")
    names = sorted(os.listdir(maps))
    if not 1 <= len(names) < FRAMES:
        raise Failure("%d maps written after Cancel, not some of %d" % (len(names), FRAMES))
    wanted = ["und_%04d.dpx" % (i + 1) for i in range(len(names))]
    if names != wanted:
        raise Failure("the maps so far are %r, not numbered on from und_0001.dpx" % names[:8])
    # The writer queue finished every map it held: the last is whole.
    for name in (names[0], names[-1]):
        out = run_tool(["oiiotool", "--info", os.path.join(maps, name)])
        if "%4d x %4d, 4 channel, uint16 dpx" % (WIDTH, HEIGHT) not in out.stdout:
            raise Failure("%s: %r, not a whole %d x %d map" % (name, out.stdout.strip()[:200], WIDTH, HEIGHT))
    # Nothing more is written once the run has ended.
    s.settle(2.0)
    if len(os.listdir(maps)) != len(names):
        raise Failure("maps are still written after Cancel")
    s.screenshot("cancelled")
    steps.quit_program(s, save="No")
