"""A scene saved in the 3-D room opens again in the 3-D room with its Quad
layout: after Window > 3-D Panel (which enters the room that shows that
panel; the room bar's "3-D" tab lies past the window's width), Save As and a
fresh start, File > Open shows the 3-D object panel docked, no "AUTO" button
of the Summary panel, and the camera pane as one of the layout's four panes
(well under the view area's width)."""

import os

from qmacc import Failure, find_all
import shots
import steps

PANEL_CONTROLS = 30  # the 3-D object panel; more than any other docked panel of a new scene shows


def main_frame(s):
    return steps.main_element(s)


def in_3d_room(s, first):
    """Whether the 3-D panel is docked, the Summary panel's AUTO is gone and
    the camera pane is a quarter pane of the view area."""
    main = main_frame(s)
    big_panel = find_all(main, lambda a: a.getRoleName() == "panel" and a.childCount >= PANEL_CONTROLS)
    auto = find_all(main, lambda a: a.getRoleName() == "push button" and a.name == "AUTO")
    mx, my, mw, mh = steps.view_area(s)
    box = steps.find_image(s.grab(), first, (mx, my, mw, mh))
    return bool(big_panel) and not auto and box is not None and box[2] < mw * 0.6


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "3-D Panel")
    steps.wait_until(s, lambda: in_3d_room(s, first), 30, "the 3-D room with its Quad layout")
    s.screenshot("saved-in")
    scene = os.path.join(s.files, "room.qmf")
    steps.save_and_reopen(s, scene)
    try:
        steps.wait_until(s, lambda: in_3d_room(s, first), 30, "the opened scene's 3-D room")
    except Failure:
        raise Failure("the scene saved in the 3-D room opens elsewhere (see %s)" % s.screenshot("opened"))
    steps.quit_program(s)
