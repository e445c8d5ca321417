"""Shot > Edit Shot changing the image aspect of a 4:3 PNG sequence to
1.778 after a roto box was drawn on it: the box keeps its place on the
image (a tool script reads a corner's image position before and after), and
Edit > Undo names the step "Edit Shot"."""

import os
import re

import shots
import steps
from qmacc import Failure, texts_in

TOOL = """//TAMSELT Roto Corner Check
sp = Shot[1].spline[#Shot[1].spline]
frame = 0
p = sp.vtx[3].uv
Scene.BatcherMessage(sprintf("corner %.5f %.5f aspect %.4f", p.u, p.v, Shot[1].aspect))
"""

# Controls of the roto panel, in its template's order (the layer list comes
# with its scroll bar).
BOX = 11
PANEL_CONTROLS = 20


def corner(s):
    """The message of the corner check: (u, v, shot aspect)."""
    s.menu("Script", "Roto Corner Check")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=30, what="the corner message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    m = re.search(r"corner (\S+) (\S+) aspect (\S+)", shown)
    if not m:
        raise Failure("the message box shows %r" % shown)
    s.press_button("OK")
    s.settle(0.5)
    return tuple(float(m.group(i)) for i in (1, 2, 3))


def run(s):
    steps.use_script_folder(s, {"rotocorner.tms": TOOL})
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    s.menu("Window", "Rotoscope")
    s.settle(0.5)
    controls = steps.docked_panel_controls(s, PANEL_CONTROLS, "the roto panel")
    s.click_element(controls[BOX])
    s.settle(0.3)
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    s.drag(*steps.to_screen(box, 40, 40, (shots.WIDTH, shots.HEIGHT)),
           *steps.to_screen(box, 100, 90, (shots.WIDTH, shots.HEIGHT)))
    s.settle(0.5)
    steps.wait_undo_step(s, "Create Spline Box")
    u0, v0, a0 = corner(s)
    if abs(a0 - shots.WIDTH / shots.HEIGHT) > 1e-3:
        raise Failure("the shot's aspect reads %g before the edit" % a0)

    steps.edit_shot_full_form(s)
    s.press_button("1.778")
    s.settle(0.3)
    s.screenshot("aspect-chosen")
    s.press_button("OK")
    s.settle(0.5)
    steps.wait_undo_step(s, "Edit Shot")

    u1, v1, a1 = corner(s)
    if abs(a1 - 16 / 9) > 1e-3:
        raise Failure("the shot's aspect reads %g after the edit" % a1)
    if abs(u1 - u0) > 1e-3 or abs(v1 - v0) > 1e-3:
        raise Failure("the box corner moved on the image from (%g, %g) to (%g, %g)" % (u0, v0, u1, v1))
    steps.quit_program(s, save="No")
