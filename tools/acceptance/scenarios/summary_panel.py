"""Window > Summary docks the summary panel. Its Place button runs the
automatic coordinate-system assignment, which with no trackers says so in
its message; the "Run auto-place" box turned off is the undo step "Set
auto-autoplace enable"."""

from qmacc import deadline_loop, find_in
import steps

PANEL_CONTROLS = 20
PLACE_TITLE = "Automatic coordinate-system assignment"


def run(s):
    steps.first_start(s)
    s.menu("Window", "Summary")
    s.settle(0.5)
    steps.docked_panel_controls(s, PANEL_CONTROLS, "the summary panel")
    s.screenshot("summary-panel")
    s.press_button("Place")
    s.find(lambda a: PLACE_TITLE in (a.name or ""), seconds=20,
           what="the coordinate-system assignment's message")
    s.screenshot("summary-placed")
    s.press_button("OK")
    for _ in deadline_loop(20, "the message to close"):
        if find_in(s.application(), lambda a: PLACE_TITLE in (a.name or "")) is None:
            break
    controls = steps.docked_panel_controls(s, PANEL_CONTROLS, "the summary panel after Place")
    auto_place = [c for c in controls if c.name == "Run auto-place"]
    s.click_element(auto_place[0] if auto_place else controls[15])
    steps.wait_undo_step(s, "Set auto-autoplace enable")
    steps.quit_program(s, save="No")
