"""A tracker made by a click, then Window > Floating Graph Editor: a left
click on the tool-box button hides the tool strips and a second shows them
again; in the number zone a double click on the first channel row with a
value at the current frame opens "Set Key Value(s)" for that channel, and
its Cancel closes it."""

import os

from qmacc import Failure
import shots
import steps

GRAPH_EDITOR = "Graph Editor"
KEY_VALUE = "Set Key Value(s)"
ROW = 18            # the node list's rows
NUMBER_ZONE_X = 250  # inside the number zone (199 to 299 in a new window)


def bottom_band(s, x, y, w, h):
    shot = s.grab()
    return [shot.pixel(px, py) for py in range(y + h - 40, y + h - 2, 3) for px in range(x + 2, x + w - 2, 7)]


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    steps.create_tracker_by_click(s, box)
    s.menu("Window", "Floating Graph Editor")
    editor = s.wait_window(GRAPH_EDITOR)
    s.settle(1.0)
    x, y, w, h = s.geometry(editor)
    s.screenshot("graph-editor")

    # The strips' buttons' centres lie 18 pixels above the client's bottom;
    # the tool-box button sits 40 pixels above them.
    centre = steps.graph_editor_strip_centre(s, x, y, h)
    top = centre + 19 - h  # the client's first row

    # The tool box: shown, hidden by a left click on its button, shown again
    # by a click on the button at the bottom.
    shown = bottom_band(s, x, y, w, h)
    s.click(x + 16, centre - 40)
    s.settle(1.0)
    hidden = bottom_band(s, x, y, w, h)
    s.screenshot("tools-hidden")
    if hidden == shown:
        raise Failure("a click on the tool-box button left the tool strips (see %s)"
                      % s.screenshot("tools-hidden"))
    s.click(x + 16, centre + 4)
    s.settle(1.0)
    if bottom_band(s, x, y, w, h) != shown:
        raise Failure("a second click did not bring the tool strips back (see %s)"
                      % s.screenshot("tools-back"))

    # A channel row whose number-zone double click opens the dialog.
    for row in range(0, 24):
        cy = top + ROW * row + ROW // 2
        s.run_xdotool("mousemove", str(x + NUMBER_ZONE_X), str(cy), "click", "--repeat", "2",
                      "--delay", "60", "1")
        s.settle(0.6)
        if s.windows(KEY_VALUE):
            break
    else:
        raise Failure("no number-zone row opened %r (see %s)" % (KEY_VALUE, s.screenshot("no-dialog")))
    s.screenshot("key-value-dialog")
    s.press_button("Cancel")
    s.wait_no_window(KEY_VALUE)
    s.menu("Window", "Floating Graph Editor")
    s.wait_no_window(GRAPH_EDITOR)
    steps.quit_program(s, save="No")
