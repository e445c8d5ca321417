"""The floating perspective view's toolbar and time burn-in: the factory
"Navigation" bar is drawn at the top right (clear of the view's title at
the top left) and the right-click menu's Toolbars > Navigation hides it
(that corner changes, nothing else). The
frame number is burnt in at the bottom right from the start; the main
menu's View > Time Burn-in > In Perspective takes it away (only that corner
changes)."""

from qmacc import Failure
import steps

def corner_changes(s, before, after, box, region):
    x, y, w, h = box
    fx0, fy0, fx1, fy1 = region
    part = (x + int(w * fx0), y + int(h * fy0), int(w * (fx1 - fx0)), int(h * (fy1 - fy0)))
    return steps.differing(before, after, part)


def run(s):
    steps.first_start(s)
    _, box = steps.floating_perspective(s)
    x, y, w, h = box
    before = steps.steady_picture(s, box)
    s.screenshot("toolbar-shown")
    s.click(x + w // 2, y + int(h * 0.6), button=3)
    steps.choose_from_popup(s, "Toolbars", "Navigation")
    hidden = steps.steady_picture(
        s, box, lambda now: corner_changes(s, before, now, box, (0.4, 0.0, 1.0, 0.25)) >= 5 and
        corner_changes(s, before, now, box, (0.0, 0.6, 1.0, 1.0)) <= 2)
    shot = s.screenshot("toolbar-hidden")
    top_right = corner_changes(s, before, hidden, box, (0.4, 0.0, 1.0, 0.25))
    bottom = corner_changes(s, before, hidden, box, (0.0, 0.6, 1.0, 1.0))
    if top_right < 5 or bottom > 2:
        raise Failure("hiding the Navigation toolbar changed %d samples at the top right and %d below (see %s)"
                      % (top_right, bottom, shot))
    s.menu("View", "Time Burn-in", "In Perspective")
    burnt = steps.steady_picture(
        s, box, lambda now: corner_changes(s, hidden, now, box, (0.5, 0.6, 1.0, 1.0)) >= 5 and
        corner_changes(s, hidden, now, box, (0.0, 0.0, 1.0, 0.5)) <= 2)
    shot = s.screenshot("burn-in")
    bottom_right = corner_changes(s, hidden, burnt, box, (0.5, 0.6, 1.0, 1.0))
    top = corner_changes(s, hidden, burnt, box, (0.0, 0.0, 1.0, 0.5))
    if bottom_right < 5 or top > 2:
        raise Failure("turning the burn-in off changed %d samples at the bottom right and %d above (see %s)"
                      % (bottom_right, top, shot))
    steps.quit_program(s)
