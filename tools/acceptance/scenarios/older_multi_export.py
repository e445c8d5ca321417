"""On the older build, File > Configure Multi-export opens "Multiple Export
Preference Configuration"; "Save as Prefs" keeps the scene's list as the
user's default one, which the user's preset file holds after the end."""

import os

import steps
from qmacc import Failure

TITLE = "Multiple Export Preference Configuration"


def run(s):
    steps.first_start(s)
    s.menu("File", "Configure Multi-export")
    s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == TITLE, seconds=30,
           what="the multi-export list")
    s.settle(0.5)
    s.screenshot("multi-export-list")
    s.press_button("Save as Prefs")
    s.settle(0.5)
    s.key("Escape")
    s.wait_no_window(TITLE)
    steps.quit_program(s)
    path = os.path.join(s.user, "user_presets.json")
    with open(path, encoding="utf-8") as f:
        if "OlderMultiExport" not in f.read():
            raise Failure("the user's preset file holds no default multi-export list")
