"""Shot > Edit Shot, full form: "+Alpha" takes one image of a matte sequence
through its chooser (the binary matte question answered No) and shows lit
from then on, the range adjust reads "(+/- fstops)", and OK keeps the step.
Shot > Change Shot Images first shows the lens workflow assistant with its
two explanations; its Cancel, where OK stands in the template, ends it with
nothing changed."""

import os

from qmacc import Failure, extents, texts_in
import shots
import steps

WORKFLOW = "Lens Workflow Assistant for Changing Images"


def button_pixels(s, button):
    x, y, w, h = extents(button)
    shot = s.grab()
    return [shot.pixel(x + i, y + j) for j in range(2, h - 2, 2) for i in range(2, w - 2, 2)]


def settings_frame(s):
    return s.find(lambda a: a.getRoleName() == "frame" and "Settings" in a.name, seconds=30,
                  what="the shot settings")


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    matte = shots.make_sequence(os.path.join(s.files, "matte"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    steps.camera_view_shows(s, first)

    before = steps.undo_item(s)
    s.menu("Shot", "Change Shot Images")
    workflow = s.find_named("frame", WORKFLOW, seconds=30)
    s.settle(0.5)
    shown = " ".join(texts_in(workflow))
    for text in ("This assistant can help with the following tasks by adjusting the scene settings:",
                 "you should be sure to File/Save. After changing the imagery, you should File/Save As to a new file."):
        if text not in shown:
            raise Failure("the lens workflow assistant shows %r, not %r" % (shown, text))
    ok = s.find_named("push button", "OK", workflow)
    cancel = s.find_named("push button", "Cancel", workflow)
    if not extents(cancel)[0] < extents(ok)[0]:
        raise Failure("Cancel is not left of OK: %s %s" % (extents(cancel), extents(ok)))
    s.screenshot("workflow")
    s.click_element(cancel)
    s.wait_no_window(WORKFLOW)
    after = steps.undo_item(s)
    if after != before:
        raise Failure("the cancelled assistant left the step %r (before: %r)" % (after, before))

    steps.edit_shot_full_form(s)
    frame = settings_frame(s)
    if "(+/- fstops)" not in texts_in(frame):
        raise Failure("the settings show no \"(+/- fstops)\": %r" % texts_in(frame))
    plus = s.find_named("push button", "+Alpha", frame)
    s.move(10, 10)
    s.settle(0.3)
    unlit = button_pixels(s, plus)
    s.click_element(plus)
    steps.choose_file(s, matte)
    steps.answer_matte_question(s)
    s.move(10, 10)
    for _ in range(20):
        s.settle(0.3)
        if button_pixels(s, plus) != unlit:
            break
    else:
        raise Failure("\"+Alpha\" looks the same after the matte was taken (see %s)" % s.screenshot("alpha"))
    s.screenshot("alpha-taken")
    s.press_button("OK")
    s.settle(0.5)
    steps.wait_undo_step(s, "Edit Shot")
    steps.quit_program(s, save="No")
