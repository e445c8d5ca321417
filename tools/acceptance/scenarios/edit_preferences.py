"""Edit > Edit Preferences opens the Preferences dialog; switching the
default sensor width's unit to inches and pressing OK keeps the change and
saves it at once in the user's preset file."""

import json
import os

from qmacc import Failure, deadline_loop
import steps

TITLE = "Preferences"
UNITS = "Sensor Width Scaling"  # the value name of the unit's scaling


def saved_units(s):
    """The unit scaling in the user's preset file, or None."""
    path = os.path.join(s.user, "user_presets.json")
    try:
        with open(path, encoding="utf-8") as f:
            tree = json.load(f)
    except (OSError, ValueError):
        return None
    found = []

    def walk(node):
        if isinstance(node, dict):
            values = node.get("values")
            if isinstance(values, dict) and isinstance(values.get(UNITS), dict):
                found.append(values[UNITS].get("value"))
            for child in node.values():
                walk(child)
        elif isinstance(node, list):
            for child in node:
                walk(child)

    walk(tree)
    return found[0] if found else None


def run(s):
    steps.first_start(s)
    s.menu("Edit", "Edit Preferences")
    s.find(lambda a: a.getRoleName() == "frame" and a.name == TITLE, seconds=30,
                 what="the Preferences dialog")
    s.settle(0.5)
    s.screenshot("preferences")
    if saved_units(s) == 25.4:
        raise Failure("the unit was inches before the change")
    s.press_button("mm")
    s.settle(0.3)
    s.screenshot("units-inches")
    s.press_button("OK")
    s.wait_no_window(TITLE)
    for _ in deadline_loop(20, "the unit saved in the user's preset file"):
        s.check_alive()
        if saved_units(s) == 25.4:
            break
    steps.quit_program(s)
