"""The image preprocessor's "+Alpha" on the Rez tab takes one image of a
matte sequence through its chooser, and the button shows lit once the shot
has its alpha; the Lens tab's "Get Solver Distort" asks whether to clear the
camera's own distortion; answered No, the window's OK leaves its one undo
step."""

import os

from qmacc import Failure, extents, texts_in
import shots
import steps

TAB_STRIP = 16
# The strip's tabs are as wide as their labels plus 20 pixels: "Rez" first,
# "Lens" sixth.
REZ_X, LENS_X = 6, 313
QUESTION = "Clear the distortion from the camera's lens panel"


def button_pixels(s, button):
    x, y, w, h = extents(button)
    shot = s.grab()
    return [shot.pixel(x + i, y + j) for j in range(2, h - 2, 2) for i in range(2, w - 2, 2)]


def click_tab(s, strip, dx, dy=None):
    x, y, w, h = extents(strip)
    s.click(x + dx, y + (h // 2 if dy is None else dy))
    s.settle(0.5)


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    matte = shots.make_sequence(os.path.join(s.files, "matte"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    holder, controls = steps.open_preprocessor(s, need=25)
    strip = controls[TAB_STRIP]
    click_tab(s, strip, REZ_X)
    plus = s.find_named("push button", "+Alpha", holder)
    hx, hy, hw, hh = extents(holder)
    s.move(hx + hw - 10, hy + hh - 10)
    s.settle(0.3)
    unlit = button_pixels(s, plus)
    s.click_element(plus)
    steps.choose_file(s, matte)
    steps.answer_matte_question(s)
    s.move(hx + hw - 10, hy + hh - 10)
    for _ in range(20):
        s.settle(0.3)
        if button_pixels(s, plus) != unlit:
            break
    else:
        raise Failure("\"+Alpha\" looks the same after the matte was taken (see %s)" % s.screenshot("alpha"))
    s.screenshot("alpha-taken")
    click_tab(s, strip, LENS_X)
    s.click_element(s.find_named("push button", "Get Solver Distort", holder))
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=20, what="the distortion question")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    if QUESTION not in shown:
        raise Failure("the question reads %r, not %r" % (shown, QUESTION))
    s.press_button("No")
    s.settle(0.5)
    s.screenshot("distortion-taken")
    steps.accept_preprocessor(s, controls)
    steps.quit_program(s, save="No")
