"""Shot > Create Lens Grid Trackers on a shot of a dot grid, answered "a grid
of dots", is one undo step named "Create lens grid trackers"; Shot > Process
Lens Grid, answered one-pass, lower order and with the centre calculated,
reports its remaining error and is one undo step named "Process Lens
Grid"."""

import math
import os

from qmacc import Failure, deadline_loop, find_in, showing, texts_in, write_png
import steps

WIDTH, HEIGHT, FRAMES = 480, 270, 3
CAPTION = "Quillmere Lens Grid Analysis"
MESSAGE_ROLES = ("alert", "dialog")
REPORT = "Remaining prediction error"


def dot_pixel(x, y):
    # Dark dots 30 pixels apart on a light ground, a slight barrel bend.
    cx, cy = WIDTH / 2, HEIGHT / 2
    px, py = x - cx, y - cy
    r2 = (px * px + py * py) / (cy * cy)
    ux, uy = px / (1 - 0.03 * r2), py / (1 - 0.03 * r2)
    gx, gy = ux / 30.0, uy / 30.0
    if abs(gx) > 6.5 or abs(gy) > 3.5:
        return (210, 210, 210)
    dx, dy = (gx - round(gx)) * 30, (gy - round(gy)) * 30
    v = int(210 - 160 * math.exp(-(dx * dx + dy * dy) / 8.0))
    return (v, v, v)


def make_grid_sequence(folder):
    os.makedirs(folder, exist_ok=True)
    for f in range(FRAMES):
        write_png(os.path.join(folder, "grid_%04d.png" % (f + 1)), WIDTH, HEIGHT, dot_pixel)
    return os.path.join(folder, "grid_0001.png")


def answer(s, button):
    steps.answer_alert(s, CAPTION, button)
    s.settle(0.3)


def wait_undo(s, name):
    for _ in deadline_loop(30, "the undo step %r" % name):
        s.check_alive()
        if name in steps.undo_item(s):
            return


def choose_preset(s, preset):
    """The higher-order fit's preset: its name in the name dialog, then the
    save chooser over scripts/LensGrid of the user folder."""
    s.wait_window("Set Name", seconds=30)
    s.settle(0.3)
    s.key("ctrl+a")
    s.type_text(os.path.splitext(os.path.basename(preset))[0])
    s.settle(0.3)
    s.press_button("OK")
    chooser = s.find(lambda a: a.getRoleName() == "file chooser", seconds=30, what="the lens preset chooser")
    s.settle(0.3)
    steps.type_path(s, chooser, preset, "ctrl+a")
    steps.press_to_close(s, chooser, "Save")


def process_lens_grid(s, screenshot, preset=None, says=None):
    """Shot > Process Lens Grid, one-pass, centre calculated, lower order (or
    higher order stored in the preset file `preset`): its report (holding
    `says` when given) is closed and it leaves its undo step."""
    s.menu("Shot", "Process Lens Grid")
    answer(s, "No")   # the one-pass workflow
    answer(s, "Yes" if preset else "No")  # higher-order fitting needs a preset
    answer(s, "Yes")  # calculate the centre
    if preset:
        choose_preset(s, preset)
    try:
        report = s.find(lambda a: a.getRoleName() in MESSAGE_ROLES and REPORT in " ".join(texts_in(a)),
                        seconds=120, what="the analysis report")
    except Failure:
        raise Failure("no analysis report (see %s)" % s.screenshot("no-report"))
    s.screenshot(screenshot)
    if says and says not in " ".join(texts_in(report)):
        raise Failure("the analysis report does not say %r: %r (see %s)" %
                      (says, " ".join(texts_in(report)), s.screenshot("report-text")))
    s.settle(0.2)
    s.click_element(s.find_named("push button", "OK", root=report))
    for _ in deadline_loop(20, "the report to close"):
        s.check_alive()
        if find_in(s.application(), lambda a: a.getRoleName() in MESSAGE_ROLES and showing(a) and
                   REPORT in " ".join(texts_in(a))) is None:
            break
    wait_undo(s, "Process Lens Grid")


def grid_trackers(s):
    """A new scene on a shot of the dot grid, its lens grid trackers made
    (as one undo step)."""
    first = make_grid_sequence(os.path.join(s.files, "grid"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)

    s.menu("Shot", "Create Lens Grid Trackers")
    answer(s, "No")  # a grid of dots
    wait_undo(s, "Create lens grid trackers")


def run(s):
    grid_trackers(s)
    s.screenshot("grid-trackers")

    process_lens_grid(s, "lens-grid-report")
    steps.quit_program(s, save="No")
