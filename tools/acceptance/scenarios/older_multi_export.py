"""On the older build, File > Configure Multi-export opens "Multiple Export
Preference Configuration"; an exporter is added with the mouse from the
drop-down of exporters (a click opens it over the box with the hint, a
click on the row above adds the last exporter), "Save as Prefs" keeps the
scene's list as the user's default one, which the user's preset file holds
after the end, and File > Export Multiple runs the list ("Ran 1 exporters")."""

import os

import steps
from qmacc import Failure, extents, find_all

TITLE = "Multiple Export Preference Configuration"
EXPORTER = """//TAMSELX .txt Plain Text Export
Exported by a script
"""


def picker(s, dialog):
    """The drop-down of exporters: the dialog's lowest combo box (it spans
    the entry list's width, both 258 dialog units wide)."""
    def boxes(a):
        return a.getRoleName() == "combo box" and a is not dialog
    found = sorted(find_all(dialog, boxes), key=lambda a: extents(a)[1])
    if not found:
        raise Failure("the dialog shows no drop-down")
    return found[-1]


def default_list(s):
    with open(os.path.join(s.user, "user_presets.json"), encoding="utf-8") as f:
        text = f.read()
    if "OlderMultiExport" not in text:
        raise Failure("the user's preset file holds no default multi-export list")
    return text


def run(s):
    steps.use_script_folder(s, {"plaintext.tms": EXPORTER})
    steps.first_start(s)
    s.menu("File", "Configure Multi-export")
    dialog = s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == TITLE, seconds=30,
                    what="the multi-export list")
    s.settle(0.5)
    s.screenshot("multi-export-list")
    x, y, w, h = extents(picker(s, dialog))
    s.click(x + w // 2, y + h // 2)
    s.settle(0.8)
    s.screenshot("multi-export-picker-open")
    # The list's rows are nine tenths of the box's height; the hint, the
    # current row, lies over the box and the last exporter right above it.
    row = round(h * 0.9)
    s.click(x + w // 2, y + h // 2 - row)
    s.settle(0.8)
    s.screenshot("multi-export-added")
    s.press_button("Save as Prefs")
    s.settle(0.5)
    s.key("Escape")
    s.wait_no_window(TITLE)
    s.menu("File", "Export Multiple")
    log = os.path.join(s.user, "Quillmere_error_log.txt")

    def ran():
        try:
            with open(log, errors="replace") as f:
                return [l for l in f.read().splitlines() if "Ran " in l and " exporters" in l]
        except OSError:
            return []
    steps.wait_until(s, lambda: ran(), 60, "the summary of Export Multiple in the error log")
    s.screenshot("multi-export-ran")
    steps.quit_program(s, save="No")
    lines = [l for l in ran() if "Ran 1 exporters" in l]
    if not lines:
        raise Failure("Export Multiple ran other than the one exporter added: %r" % ran())
    name = lines[-1].split("): ", 1)[-1].rstrip("; ")
    if not name or name not in default_list(s):
        raise Failure("the default list does not hold the exporter %r that Export Multiple ran" % name)
