"""File > Multi-Export with an empty user folder: an exporter run once from
File > Export is one of the scene's export stages; the dialog's "Run all"
runs the stages (none enabled, so the summary "Ran 0
exporters" is logged). The stage is then chosen in the list, its output
file picked with Browse ("..."), its box double-clicked to enable it, and
"Run all" writes the exporter's file where Browse said ("Ran 1
exporters"); the menu item closes the dialog again."""

import os

import steps
from qmacc import Failure, extents, run_tool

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
    # The stage list lies below the "Reset from User" button (both placed in
    # dialog units: the button is 86 x 14 at 7, 7; the list starts at 7, 63).
    button = s.find_named("push button", "Reset from User")
    bx, by, bw, bh = extents(button)
    line_y = by + (63 - 7) * bh / 14.0 + 6
    s.click(bx + bw, line_y)
    s.settle(0.5)
    browsed = os.path.join(s.files, "browsed", "stage.txt")
    os.makedirs(os.path.dirname(browsed))
    s.press_button("...")
    chooser = s.find(lambda a: a.getRoleName() == "file chooser", seconds=30, what="the Browse chooser")
    s.settle(0.3)
    steps.type_path(s, chooser, browsed, "ctrl+a")
    s.press_button("Save")
    s.settle(1.0)
    # A double click on the box enables the stage.
    s.move(bx + 3, line_y)
    run_tool(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"], env=s.env)
    s.settle(0.5)
    s.screenshot("multi-export-enabled")
    s.press_button("Run All")  # the button's text after a run
    steps.wait_until(s, lambda: os.path.exists(browsed), 30, "the stage's browsed file %s" % browsed)
    s.settle(0.5)
    s.menu("File", "Multi-Export")
    s.wait_no_window(TITLE, seconds=20)
    steps.quit_program(s, save="No")
    log = os.path.join(s.user, "Quillmere_error_log.txt")
    with open(log, errors="replace") as f:
        lines = [l for l in f.read().splitlines() if "Ran 0 exporters" in l]
    if len(lines) != 1:
        raise Failure("the log's summary lines of the dialog's run are %r" % lines)
    if os.path.exists(target):
        raise Failure("a stage wrote to its old file")
    with open(browsed, errors="replace") as f:
        if "Exported by a script" not in f.read():
            raise Failure("the browsed file does not hold the exporter's text")
