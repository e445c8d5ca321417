"""Shot > Stereo Geometry opens the floating "Camera-Camera Stereo Geometry"
panel over a plain (not stereo) shot, its channel rows and More button in
place, its window ending below More while the lower part is hidden, and is
ticked while the panel is open; Window > Stereo Locking, the
same command, closes it again. On the plain shot Shot > Activate other eye
and View > Double Buffer are greyed."""

import os

from qmacc import Failure, extents
import shots
import steps

TITLE = "Camera-Camera Stereo Geometry"


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    for path, want in ((("Shot", "Activate other eye"), (False, False)), (("View", "Double Buffer"), (False, False)),
                       (("Shot", "Stereo Geometry"), (False, True))):
        shown = steps.menu_item_state(s, *path)
        if shown != want:
            raise Failure("%s shows (checked, enabled) %r, not %r" % (" > ".join(path), shown, want))
    s.menu("Shot", "Stereo Geometry")
    panel = s.wait_window(TITLE)
    s.find_named("push button", "Vergence", seconds=30)
    more = s.find_named("push button", "More...", seconds=30)
    s.settle(0.5)
    s.screenshot("stereo-geometry")
    # The panel opens with its lower part hidden, and its window ends just
    # below the More button (a dialog the user cannot resize must still shrink).
    _, top, _, height = s.geometry(panel)
    _, more_top, _, more_height = extents(more)
    if top + height - (more_top + more_height) > 40:
        raise Failure("the panel ends %d pixels below its More button" % (top + height - more_top - more_height))
    # From the main window: the Escape that closes the menu would close the
    # panel, were it the active window.
    s.activate(s.wait_window(steps.main_window(s)))
    if not steps.menu_checked_comes_to(s, True, "Shot", "Stereo Geometry"):
        raise Failure("Shot > Stereo Geometry shows no check mark while its panel is open")
    s.wait_window(TITLE)
    s.activate(panel)
    s.menu("Window", "Stereo Locking")
    s.wait_no_window(TITLE)
    if steps.menu_checked_comes_to(s, False, "Shot", "Stereo Geometry"):
        raise Failure("Shot > Stereo Geometry keeps its check mark after its panel closed")
    steps.quit_program(s, save="No")
