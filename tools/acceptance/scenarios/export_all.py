"""File > Export All with an empty user folder: an exporter run once from
File > Export becomes one of the scene's export stages, not yet enabled, so
Export All runs none of them, writes no file and logs its summary."""

import os

import steps
from qmacc import Failure

EXPORTER = """//TAMSELX .txt Plain Text Export
Exported by a script
"""


def run(s):
    steps.use_script_folder(s, {"plaintext.tms": EXPORTER})
    steps.first_start(s)
    target = os.path.join(s.files, "exported.txt")
    text = steps.export_from_menu(s, "Plain Text Export", target)
    if text != "Exported by a script\n":
        raise Failure("the export holds %r" % text)
    os.remove(target)
    s.menu("File", "Export All")
    s.settle(1.0)
    s.screenshot("export-all")
    steps.quit_program(s, save="No")
    log = os.path.join(s.user, "Quillmere_error_log.txt")
    with open(log, errors="replace") as f:
        lines = [l for l in f.read().splitlines() if "Ran " in l and " exporters (" in l]
    if len(lines) != 1 or not lines[0].rstrip().endswith("sec):") or "Ran 0 exporters" not in lines[0]:
        raise Failure("the log's Export All summary lines are %r" % lines)
    if os.path.exists(target):
        raise Failure("a stage that is not enabled wrote its file")
