"""With a solved shot in the Quad layout, View > Tracker Appearance
switches change what the views draw: each item is chosen, the picture
compared with the one before; a switch is chosen again to put it back. The
shot of a camera trucking past a field of spots is tracked automatically
and solved from the Solver room. The other display switches of the View
menu are view_paths_and_burn_in's."""

import os

from qmacc import Failure
import shots
import steps

# Menu choices in the order made, each changing the solved, unselected
# shot's views; a switch is chosen twice, the second time putting it back.
# Names in the 3-D views show only while some names are shown at all.
APPEAR = ("View", "Tracker Appearance")
CHOICES = [APPEAR + (item,) for item in (
    "Show 3-D Points", "Show 3-D Points",
    "Show 3-D only if visible", "Show 3-D only if visible",
    "Show All Tracker Names", "Show Names in Viewports", "Show Names in Viewports", "Show All Tracker Names",
    "Show Tracker Radar", "Show Tracker Radar",
    "Show as Dots in 3D Views", "Show as Dots in 3D Views",
    "Show as Dots in Perspective", "Show as Dots in Perspective",
)]


# Fewer changed samples than this is no change; a choice may take this long
# to show.
QUIET = 4
CHANGE_SECONDS = 15


def changes(s, box, before, path):
    """The samples the choice of `path` changed from `before`, the steady
    picture before it, and the steady picture after it."""
    s.menu(*path)
    # Waits for the change itself: a loaded program can hold its old picture
    # still for longer than a steady picture takes before the choice lands.
    def landed(now):
        return changed(before, now, box) >= QUIET
    after = steps.steady_picture(s, box, until=landed, seconds=CHANGE_SECONDS)
    # The question comes a minute after the first change, and may come now,
    # over the views: answered, they are looked at again.
    if steps.answer_autosave(s, seconds=0.3):
        after = steps.steady_picture(s, box, until=landed, seconds=CHANGE_SECONDS)
    return changed(before, after, box), after


def changed(before, after, box):
    return steps.differing(before, after, box, step=2, tolerance=24)


def run_choices(s, choices):
    """Solves the shot, shows the Quad layout and makes the choices, each
    compared with the picture the one before left."""
    first = shots.make_field_sequence(os.path.join(s.files, "field"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    steps.track_automatically(s)
    steps.solve_from_solver_room(s)
    steps.answer_autosave(s)
    # The Summary room's camera pane, then the Quad layout: the camera view
    # beside three 3-D views.
    row, tabs, _ = steps.room_bar(s)
    s.click(tabs[0], row)
    s.settle(1.5)
    s.key("F4")
    s.settle(1.5)
    # The last frame, where a tracker that ended before it is not visible:
    # the solve can leave the views one frame short of it.
    bx, by, bw, bh = steps.time_bar_area(s)
    s.click(bx + bw - 10, by + bh // 2)
    s.settle(1.0)
    # The views and the time bar below them.
    x, y, w, _ = steps.view_area(s)
    box = (x, y, w, by + bh - y)
    s.screenshot("quad")
    quiet = []
    # Each choice starts from the steady picture the one before left.
    before = steps.steady_picture(s, box)
    for path in choices:
        n, before = changes(s, box, before, path)
        print("%s: %d pixels changed" % (" > ".join(path), n))
        if n < QUIET:
            quiet.append((path, s.screenshot("quiet-" + path[-1].replace(" ", "-"))))
    if quiet:
        raise Failure("these items change nothing in the solved shot's views: %s"
                      % "; ".join("%s (see %s)" % (" > ".join(p), shot) for p, shot in quiet))
    steps.quit_program(s, save="No")


def run(s):
    run_choices(s, CHOICES)
