"""Window > Lens, then the panel's "Align!" on a camera without checklines:
Align Scene refuses with its message, and the scene gains no undo step."""

import os

from qmacc import Failure
import shots
import steps

REFUSAL = "No alignment checklines are defined, stopping"


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Lens")
    align = s.find_named("push button", "Align!", seconds=30)
    before = steps.undo_item(s)
    s.click_element(align)
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=20, what="Align Scene's refusal")
    s.find(lambda a: REFUSAL in (a.name or ""), alert, 10, "the refusal's text")
    s.screenshot("align-refused")
    s.press_button("OK")
    s.settle(0.5)
    after = steps.undo_item(s)
    if after != before:
        raise Failure("the refused alignment left an undo step: %r (was %r)" % (after, before))
    steps.quit_program(s, save="No")
