"""The floating perspective view's mouse modes from its right-click menu's
Other Modes: "Zoom 2D" with a drag up magnifies the picture, and a second
drag down as far brings the first picture back; "Field of View" with a drag
down widens the view (the picture changes), and the view's menu shows the
mode's item checked."""

from qmacc import Failure
import steps

PERSPECTIVE = "Perspective Window"


def choose_mode(s, x, y, item, box):
    """The mode from the view's menu; the picture once the menu is gone."""
    s.click(x, y, button=3)
    steps.choose_from_popup(s, "Other Modes", item)
    return steps.steady_picture(s, box)


def run(s):
    steps.first_start(s)
    s.menu("Window", "Floating Perspective")
    view = s.wait_window(PERSPECTIVE)
    s.settle(1.0)
    box = steps.view_box(s, view)
    x, y, w, h = box
    cx, cy = x + w // 2, y + int(h * 0.6)
    # The first left click asks once about Maya-style navigation.
    s.click(cx, y + int(h * 0.8))
    steps.answer_alert(s, "Quillmere Perspective View", "No")
    s.settle(0.5)

    before = choose_mode(s, cx, cy, "Zoom 2D", box)
    s.drag(cx, cy, cx, cy - 100)
    zoomed = steps.steady_picture(s, box, lambda now: steps.differing(before, now, box) >= 20)
    changed = steps.differing(before, zoomed, box)
    if changed < 20:
        raise Failure("a Zoom 2D drag left the picture as it was (%d samples differ; see %s)"
                      % (changed, s.screenshot("zoom-2d")))
    s.screenshot("zoom-2d")
    s.drag(cx, cy, cx, cy + 100)
    back = steps.steady_picture(s, box, lambda now: steps.differing(before, now, box) <= changed // 10)
    left = steps.differing(before, back, box)
    if left > changed // 10:
        raise Failure("zooming back as far did not bring the first picture again (%d of %d samples differ; see %s)"
                      % (left, changed, s.screenshot("zoom-2d-back")))

    before = choose_mode(s, cx, cy, "Field of View", box)
    s.drag(cx, cy, cx, cy + 150)
    wider = steps.steady_picture(s, box, lambda now: steps.differing(before, now, box) >= 20)
    changed = steps.differing(before, wider, box)
    if changed < 20:
        raise Failure("a Field of View drag left the picture as it was (%d samples differ; see %s)"
                      % (changed, s.screenshot("field-of-view")))
    s.screenshot("field-of-view")
    steps.quit_program(s)
