"""File > Export with an exporter script from an extra script folder and an
empty user folder: the exporter is listed in the submenu, the save chooser
takes the file name, and the file holds what the script wrote."""

import os

import steps
from qmacc import Failure

EXPORTER = """//TAMSELX .txt Plain Text Export
Exported by a script
@[ sprintf("%d+%d=%d", 2, 3, 2 + 3) ]@
"""


def run(s):
    scripts = os.path.join(s.work, "extra-scripts")
    os.makedirs(scripts)
    with open(os.path.join(scripts, "plaintext.tms"), "w") as f:
        f.write(EXPORTER)
    s.env["QUILLMERE_SCRIPT_PATH"] = scripts
    steps.first_start(s)
    s.menu("File", "Export", "Plain Text Export")
    chooser = s.find(lambda a: a.getRoleName() == "file chooser", seconds=30, what="the export chooser")
    s.settle(0.3)
    target = os.path.join(s.files, "exported.txt")
    steps.type_path(s, chooser, target, "ctrl+a")
    s.press_button("Save")
    steps.wait_until(s, lambda: os.path.exists(target), 30, "the exported file %s" % target)
    with open(target) as f:
        text = f.read()
    if text != "Exported by a script\n2+3=5\n":
        raise Failure("the export holds %r" % text)
    leftovers = [n for n in os.listdir(s.files) if n.startswith("exported.txt.")]
    if leftovers:
        raise Failure("partial files are left beside the export: %s" % leftovers)
    s.screenshot("exported")
    steps.quit_program(s, save="No")
