"""File > Multi-Export with an empty user folder: an exporter run once from
File > Export is one of the scene's export stages; the dialog's "Run all"
runs the stages (none enabled, so the summary "Ran 0
exporters" is logged) and the menu item closes it again."""

import os

import steps
from qmacc import Failure

EXPORTER = """//TAMSELX .txt Plain Text Export
Exported by a script
"""

TITLE = "Multi-Export Configuration"


def run(s):
    steps.use_script_folder(s, {"plaintext.tms": EXPORTER})
    steps.first_start(s)
    target = os.path.join(s.files, "exported.txt")
    steps.export_from_menu(s, "Plain Text Export", target)
    os.remove(target)
    s.menu("File", "Multi-Export")
    s.wait_window(TITLE, seconds=30)
    s.settle(1.0)
    s.screenshot("multi-export")
    s.press_button("Run all")
    s.settle(1.0)
    s.menu("File", "Multi-Export")
    s.wait_no_window(TITLE, seconds=20)
    steps.quit_program(s, save="No")
    log = os.path.join(s.user, "Quillmere_error_log.txt")
    with open(log, errors="replace") as f:
        lines = [l for l in f.read().splitlines() if "Ran 0 exporters" in l]
    if len(lines) != 1:
        raise Failure("the log's summary lines of the dialog's run are %r" % lines)
    if os.path.exists(target):
        raise Failure("a stage that is not enabled wrote its file")
