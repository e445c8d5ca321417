"""Window > Floating Graph Editor opens the graph editor, which paints its
node list and canvas; the same command closes it again ("Only one floating (other)"
is on in a new user folder)."""

from qmacc import Failure
import steps

GRAPH_EDITOR = "Graph Editor"


def run(s):
    steps.first_start(s)
    s.menu("Window", "Floating Graph Editor")
    editor = s.wait_window(GRAPH_EDITOR)
    s.settle(1.0)
    x, y, w, h = s.geometry(editor)
    # Below the node list lies the dark "GrphEd Background" (0x2C2C2C); the
    # canvas shows the colour-coded frames, neither like the window's own
    # light grey.
    shot = s.grab()
    below_list = shot.pixel(x + w // 10, y + h * 9 // 10)
    canvas = [shot.pixel(x + w * 3 // 4, y + h * k // 10) for k in (3, 5, 7)]
    if not all(c < 90 for c in below_list) or any(all(c > 200 for c in rgb) for rgb in canvas):
        raise Failure("the graph editor does not paint itself: %s, %s (see %s)"
                      % (below_list, canvas, s.screenshot("graph-editor")))
    s.screenshot("graph-editor")
    s.menu("Window", "Floating Graph Editor")
    s.wait_no_window(GRAPH_EDITOR)
    steps.quit_program(s)
