"""The 3-D viewports drawn with OpenGL and with the software painter: after
File > New, F4 shows the Quad View layout, whose lower left pane is the top
view, drawn with OpenGL as the preference starts it. View > "OpenGL 3-D
Viewports" switches the viewports to the software painter and back: every
picture shows the viewport's background and grid, the two painters' pictures
differ (their text is drawn by different fonts), and switching back gives
the OpenGL picture again, pixel for pixel."""

import os

from qmacc import Failure
import shots
import steps

BACKGROUND = (64, 64, 64)  # "3DOd Background"
GRID = (96, 96, 96)        # "3DOd Grid Lines"



def pane_box(s):
    """A box inside the top view's pane, the lower left quarter of the view
    area."""
    mx, my, mw, mh = steps.view_area(s)
    return mx + int(mw * 0.03), my + int(mh * 0.52), mx + int(mw * 0.40), my + int(mh * 0.85)


def pane_pixels(img, box):
    x0, y0, x1, y1 = box
    return [img.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)]


def pane(s, box, name, until=None):
    """The pane's pixels once they hold still (and until(pixels) holds, when
    given), checked to show the background and the grid."""
    x0, y0, x1, y1 = box

    def drawn(pixels):
        return pixels.count(BACKGROUND) >= len(pixels) // 4 and pixels.count(GRID) >= 50
    img = steps.steady_picture(s, (x0, y0, x1 - x0, y1 - y0),
                               lambda now: drawn(pane_pixels(now, box)) and (until is None or
                                                                            until(pane_pixels(now, box))))
    shot = s.screenshot(name)
    pixels = pane_pixels(img, box)
    if pixels.count(BACKGROUND) < len(pixels) // 4:
        raise Failure("the top view's background is missing (see %s)" % shot)
    if pixels.count(GRID) < 50:
        raise Failure("the top view shows no grid lines (see %s)" % shot)
    return pixels, shot


def switch(s):
    s.menu("View", "OpenGL 3-D Viewports")


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.key("F4")
    s.settle(1.5)
    box = pane_box(s)
    gl, gl_shot = pane(s, box, "top-view-opengl")
    switch(s)
    soft, soft_shot = pane(s, box, "top-view-software",
                           lambda now: sum(1 for a, b in zip(gl, now) if a != b) >= 10)
    changed = sum(1 for a, b in zip(gl, soft) if a != b)
    if changed < 10:
        raise Failure("the software picture is the OpenGL one (see %s and %s)" % (gl_shot, soft_shot))
    switch(s)
    again, again_shot = pane(s, box, "top-view-opengl-again", lambda now: now == gl)
    changed = sum(1 for a, b in zip(gl, again) if a != b)
    if changed:
        raise Failure("%d pixels differ after switching back to OpenGL (see %s and %s)" %
                      (changed, gl_shot, again_shot))
    steps.quit_program(s, save="No")
