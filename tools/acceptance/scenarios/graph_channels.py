"""Over a scene with a shot and a Solve phase, Window > Floating Graph
Editor lists the scene's groups; the expand toggles at the left of the node
list open "Shots" and the shot (its preprocessor's filtering, lens, colour,
region of interest and stabiliser nodes and its roto masks), then, with
"Shots" closed again, "Cameras & Objects", the camera (its paths, locks, weights and
trackers below it), "Phases" and the Solve phase (its stereo pairs and
cameras as the phase sees them), each adding rows to the list."""

import os

from qmacc import Failure, deadline_loop
import shots
import steps

PHASE_VIEW = "Phase View"
GRAPH_EDITOR = "Graph Editor"


def differs(a, b):
    return sum(abs(p - q) for p, q in zip(a, b)) > 30


def add_solve_phase(s):
    s.menu("Window", "Floating Phase View")
    view = s.wait_window(PHASE_VIEW)
    s.activate(view)
    s.settle(1.0)
    x, y, w, h = s.geometry(view)
    cx, cy = x + w // 2, y + h // 2
    before = s.grab()
    probes = [(cx + dx, cy + dy) for dx in (-12, 0, 12) for dy in (-6, 0, 6)]
    s.click(cx, cy, button=3)
    steps.choose_from_popup(s, "Solver", "Solve")
    for _ in deadline_loop(20, "the new Solve phase to be drawn"):
        s.check_alive()
        after = s.grab()
        if sum(differs(before.pixel(*p), after.pixel(*p)) for p in probes) >= len(probes) // 2:
            break
    s.menu("Window", "Floating Phase View")
    s.wait_no_window(PHASE_VIEW)


LINE = 18  # the node list's row height in pixels


def list_rows(s, box):
    """The node list's rows, top to bottom, as the centre y of each: the
    first band of bright pixels (names and icons) over the dark list
    background below the client area's top, then every row at the list's
    row height while rows have bright pixels."""
    x, y, w, h = box
    shot = s.grab()
    # Right of the list's left edge, where the overview bar is drawn.
    xs = range(x + 12, x + w // 5, 2)

    def lit(py):
        return any(max(shot.pixel(px, py)) > 140 for px in xs)

    top = next((py for py in range(y, y + h // 2) if lit(py)), None)
    if top is None:
        return []
    rows = []
    centre = top + LINE // 2 - 4
    while centre < y + h * 4 // 5 and any(lit(py) for py in range(centre - 5, centre + 6)):
        rows.append(centre)
        centre += LINE
    return rows


def toggle_x(s, box, row):
    """The x of a row's expand toggle: its first bright pixels from the left
    (rows are indented by depth)."""
    x, y, w, h = box
    shot = s.grab()
    left = next((px for px in range(x + 12, x + w // 4)
                 if any(max(shot.pixel(px, py)) > 140 for py in range(row - 3, row + 4))), None)
    if left is None:
        raise Failure("a row of the node list has no toggle (see %s)" % s.screenshot("no-toggle"))
    return left + 4


def expand(s, box, rows, index, at_least, what, at_x=None):
    """Clicks the expand toggle of row `index` (at at_x when given); the list
    must gain at least `at_least` rows."""
    s.click(at_x if at_x is not None else toggle_x(s, box, rows[index]), rows[index])
    for _ in deadline_loop(10, "the rows of %s" % what):
        s.check_alive()
        now = list_rows(s, box)
        if len(now) >= len(rows) + at_least:
            s.screenshot(what.replace(" ", "-"))
            return now
    raise Failure("opening %s did not add %d rows: %d before, %d after (see %s)"
                  % (what, at_least, len(rows), len(now), s.screenshot("no-" + what.replace(" ", "-"))))


def collapse(s, box, index, rows_after, what):
    """Clicks the toggle of row `index` again; the list must come back to
    `rows_after` rows."""
    rows = list_rows(s, box)
    s.click(toggle_x(s, box, rows[index]), rows[index])
    for _ in deadline_loop(10, "%s to close" % what):
        s.check_alive()
        now = list_rows(s, box)
        if len(now) == rows_after:
            return now
    raise Failure("closing %s left %d rows, not %d (see %s)"
                  % (what, len(now), rows_after, s.screenshot("open-" + what.replace(" ", "-"))))


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    add_solve_phase(s)

    s.menu("Window", "Floating Graph Editor")
    editor = s.wait_window(GRAPH_EDITOR)
    s.activate(editor)
    s.settle(1.0)
    box = s.geometry(editor)
    rows = list_rows(s, box)
    s.screenshot("groups")
    # Below the scene's own row (above the window's client area as the
    # window manager reports it): Shots, Cameras & Objects, Stereo Pairs,
    # Phases, Active Trackers, Lights, Meshes.
    if len(rows) != 7:
        raise Failure("the node list shows %d rows %s in %s, not the scene's seven groups (see %s)"
                      % (len(rows), rows, box, s.screenshot("groups")))
    # The one shot, and below it Filtering, Lens, Color, Rgn. Of Interest,
    # Stabilizer In, Stabilizer Out and Roto Masks.
    shot_rows = expand(s, box, rows, 0, 1, "the shots")
    expand(s, box, shot_rows, 1, 7, "the shot", toggle_x(s, box, shot_rows[1]))
    rows = collapse(s, box, 0, 7, "the shots")
    opened = expand(s, box, rows, 1, 1, "cameras and objects")
    # The camera's values and its six parts: three paths, two lock nodes and
    # its trackers.
    depth2 = toggle_x(s, box, opened[2])
    camera = expand(s, box, opened, 2, 6, "the camera", depth2)
    phases = 4 + len(camera) - len(opened)  # below Shots, the group, the camera and Stereo Pairs
    listed = expand(s, box, camera, phases, 1, "the phases")
    # The phase's stereo pairs and its cameras and objects. The new phase is
    # the selected one, whose highlight hides where its row begins: its
    # toggle lies at the camera's depth.
    expand(s, box, listed, phases + 1, 2, "the solve phase", depth2)

    s.menu("Window", "Floating Graph Editor")
    s.wait_no_window(GRAPH_EDITOR)
    steps.quit_program(s, save="No")
