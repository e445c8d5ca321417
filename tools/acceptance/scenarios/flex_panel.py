"""Window > Flexes shows the flex panel once a room named Flex exists (the
factory rooms have none: one is added from the room tabs' menu); its New Curve button adds a curve
as one undo step "Add curve", and two clicks and a right click in the
camera view place it as "Create curve"."""

import os

import shots
import steps

# Controls of the flex panel, in its template's order.
NEW_CURVE = 22
PANEL_CONTROLS = 30


def image_point(box, x, y):
    return steps.to_screen(box, x, y, (shots.WIDTH, shots.HEIGHT))


def add_flex_room(s):
    """Add Room from the first room tab's menu, named Flex."""
    from qmacc import extents
    bar = s.find(lambda a: a.getRoleName() == "frame" and " - Quillmere " in a.name, what="the main window")
    x, y, w, h = extents(bar)
    # The first room tab sits at the left end of the tab bar below the menus.
    s.click(x + 38, y + 27, button=3)
    steps.choose_from_popup(s, "Add Room")
    s.wait_window("Edit Room Tab")
    s.settle(0.5)
    frame = s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == "Edit Room Tab", seconds=20,
                   what="the room editor")
    controls = steps.dialog_controls(frame)
    s.click_element(controls[2])
    s.key("ctrl+a")
    s.type_text("Flex")
    s.settle(0.3)
    s.click_element(controls[0])
    s.wait_no_window("Edit Room Tab")
    s.settle(0.5)


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    add_flex_room(s)
    s.menu("Window", "Flexes")
    s.settle(1.0)
    controls = steps.docked_panel_controls(s, PANEL_CONTROLS, "the flex panel")
    s.screenshot("flex-panel")
    s.click_element(controls[NEW_CURVE])
    steps.wait_undo_step(s, "Add curve")

    s.activate(s.wait_window(steps.CAMERA_VIEW))
    for x, y in ((60, 60), (150, 90), (260, 70)):
        s.click(*image_point(box, x, y))
        s.settle(0.2)
    s.move(*image_point(box, 280, 200))
    s.settle(0.2)
    s.click(*image_point(box, 280, 200), button=3)
    s.settle(0.5)
    s.screenshot("curve-placed")
    steps.wait_undo_step(s, "Create curve")
    steps.quit_program(s, save="No")
