"""Vertices deleted from a mesh that a GeoH rig holds: a box made in the
floating perspective view gets a GeoH object and a child painted on its
left part (as in GeoH Soften's scenario); selected by a click in
navigation and set as the edit mesh, its right
part lassoed with Other Modes > Lasso Vertices and removed with Mesh
Operations > Delete selected vertices is one step "Delete vertices", which
also remaps the rig's vertex sets (an assertion there fails the run)."""

from qmacc import Failure, run_tool
from scenarios.geoh_soften import box_with_weighted_child
import steps


def lasso(s, corners):
    s.press(*corners[0])
    for px, py in corners[1:]:
        s.move(px, py)
        s.settle(0.2)
    run_tool(["xdotool", "mouseup", "1"], env=s.env)
    s.settle(1.0)


def step_named(s, label, what):
    undo = steps.undo_item_naming(s, label)
    if label not in undo:
        raise Failure("Edit > Undo reads %r after %s (see %s)" % (undo, what, s.screenshot("after")))


def run(s):
    at = box_with_weighted_child(s)
    # Back to navigation, where a click on the box selects it.
    s.click(*at(0.5, 0.95), button=3)
    steps.choose_from_popup(s, "Navigate")
    s.settle(0.5)
    s.click(*at(0.5, 0.78))
    s.settle(0.5)
    s.click(*at(0.5, 0.95), button=3)
    steps.choose_from_popup(s, "Set as Edit Mesh")
    step_named(s, "Set Edit Mesh", "Set as Edit Mesh")
    s.click(*at(0.5, 0.95), button=3)
    steps.choose_from_popup(s, "Other Modes", "Lasso Vertices")
    s.settle(0.5)
    lasso(s, [at(0.47, 0.55), at(0.75, 0.55), at(0.75, 0.93), at(0.47, 0.93), at(0.47, 0.56)])
    s.screenshot("lassoed")
    s.click(*at(0.5, 0.95), button=3)
    steps.choose_from_popup(s, "Mesh Operations", "Delete selected vertices")
    s.settle(1.0)
    step_named(s, "Delete vertices", "Delete selected vertices")
    s.screenshot("deleted")
    steps.quit_program(s, save="No")
