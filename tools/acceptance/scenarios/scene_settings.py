"""Edit > Edit Scene Settings opens the Scene Settings dialog; "Reset to
defaults" and OK leave the one undo step "Scene settings dialog", and a
second opening closed by Cancel leaves that step as the last one."""

from qmacc import Failure
import steps

TITLE = "Scene Settings"
STEP = "Scene settings dialog"


def open_dialog(s):
    s.menu("Edit", "Edit Scene Settings")
    s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == TITLE, seconds=30,
           what="the Scene Settings dialog")
    s.settle(0.5)


def run(s):
    steps.first_start(s)
    open_dialog(s)
    s.screenshot("scene-settings")
    s.press_button("Reset to defaults")
    s.settle(0.3)
    s.press_button("OK")
    s.wait_no_window(TITLE)
    steps.wait_undo_step(s, STEP)
    open_dialog(s)
    s.press_button("Reset to defaults")
    s.settle(0.3)
    s.press_button("Cancel")
    s.wait_no_window(TITLE)
    text = steps.undo_item_naming(s, STEP)
    if STEP not in text:
        raise Failure("after Cancel, Edit > Undo reads %r" % text)
    steps.quit_program(s, save="No")
