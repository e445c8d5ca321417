"""Window > Floating Graph Editor opens the graph editor, which paints its
node list and canvas; its Track Mode button (the view strip's first, at the
bottom left) switches it to tracks mode, whose tools strip has four tools
instead of eight, and Graph Mode (the second) back; the same menu command
closes it again ("Only one floating (other)" is on in a new user folder)."""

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

    # The strips lie along the bottom, 32-pixel buttons from 2 pixels up:
    # the view strip (five buttons) from the left, the options strip (two)
    # at the right, the tools strip centred between them: its left edge
    # lies 64 pixels further right with the four tools of tracks mode than
    # with the eight of graphs mode.
    # The buttons' row: the lowest pixel of the first button's grey face
    # (released in graphs mode), 14 pixels below the buttons' centres.
    shot = s.grab()
    face = next((py for py in range(y + h - 1, y + h - 160, -1)
                 if shot.pixel(x + 10, py) == (0x50, 0x50, 0x50)), None)
    if face is None:
        raise Failure("no button strip along the graph editor's bottom (see %s)"
                      % s.screenshot("no-strips"))
    centre = face - 13
    row = centre + 6

    def tools_left(shot):
        for px in range(x + 5 * 32 + 12, x + w - 3 * 32):
            if max(shot.pixel(px, row)) > 60:
                return px - x
        return None

    def strip_button(column):
        s.click(x + 2 + 16 + 32 * column, centre)
        s.settle(1.0)
        return tools_left(s.grab())

    graphs = tools_left(shot)
    if graphs is None:
        raise Failure("graphs mode shows no tools strip (see %s)" % s.screenshot("tools-strip"))
    tracks = strip_button(0)
    s.screenshot("track-mode")
    if tracks is None or abs(tracks - graphs - 64) > 2:
        raise Failure("Track Mode did not leave four tools: the strip starts at %s, was %s (see %s)"
                      % (tracks, graphs, s.screenshot("track-mode")))
    back = strip_button(1)
    if back != graphs:
        raise Failure("Graph Mode did not bring back its eight tools: the strip starts at %s, was %s"
                      " (see %s)" % (back, graphs, s.screenshot("graph-mode")))
    s.menu("Window", "Floating Graph Editor")
    s.wait_no_window(GRAPH_EDITOR)
    steps.quit_program(s)
