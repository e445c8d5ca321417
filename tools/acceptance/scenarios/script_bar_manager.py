"""Script > Script Bar Manager makes a new script bar: named in the name
prompt and saved through the file chooser, its file holds the bar's title
line, and after the manager's rescan the Script menu's "Script bars" opens
it as a floating toolbar."""

import os

import steps

TITLE = "Script Bar Manager"
NAME = "Acceptance Bar"


def run(s):
    steps.first_start(s)
    s.menu("Script", TITLE)
    s.wait_window(TITLE, seconds=30)
    s.settle(0.5)
    s.screenshot("manager")
    s.press_button("New")
    s.wait_window("Set Name", seconds=30)
    s.settle(0.3)
    s.key("ctrl+a")
    s.type_text(NAME)
    s.settle(0.3)
    s.press_button("OK")
    target = os.path.join(s.user, "scripts", "acceptance.tbi")
    chooser = s.find(lambda a: a.getRoleName() == "file chooser", seconds=30, what="the toolbar save chooser")
    s.settle(0.3)
    steps.type_path(s, chooser, target, "ctrl+a")
    s.press_button("Save")
    steps.wait_until(s, lambda: os.path.exists(target), 30, "the toolbar file %s" % target)
    with open(target) as f:
        text = f.read()
    if text != "//TOOLBAR %s\n" % NAME:
        from qmacc import Failure
        raise Failure("the toolbar file holds %r" % text)
    s.screenshot("manager-with-bar")
    # A bar of the user folder is marked with a star.
    s.menu("Script", "Script bars", "*" + NAME)
    s.wait_window(NAME, seconds=30)
    s.screenshot("bar-open")
    steps.quit_program(s)
