"""With an empty user folder no tool script is installed: Track > "Find
erratic trackers", "AprilTags Detector" and "Mask ML", and the roto panel's
"Mask ML" button, each say which tool script is missing; Track > "Drop onto
mesh" without a selected tracker asks for one. Window > "Parlune helpers"
> "Listen" is enabled and the program goes on after it."""

import os

import shots
import steps

MISSING = [
    (("Track", "Find erratic trackers"), "Find Erratic Trackers script"),
    (("Track", "AprilTags Detector"), "AprilTags Detector Script"),
    (("Track", "Mask ML"), "Mask ML Script"),
]


def missing_tool(name):
    return 'No tool script named "%s" is installed' % name


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    for path, tool in MISSING:
        s.menu(*path)
        steps.dismiss_alert(s, missing_tool(tool), "the message of %s" % " > ".join(path))
    s.menu("Track", "Drop onto mesh")
    steps.dismiss_alert(s, "Select the trackers to be dropped", "the message of Drop onto mesh")
    s.menu("Window", "Rotoscope")
    button = s.find_named("push button", "Mask ML", seconds=30)
    s.screenshot("roto-panel")
    s.click_element(button)
    steps.dismiss_alert(s, missing_tool("Mask ML Script"), "the message of the roto panel's Mask ML")
    s.menu("Window", "Parlune helpers", "Listen")
    s.settle(0.5)
    s.check_alive()
    s.screenshot("after-listen")
    steps.quit_program(s, save="No")
