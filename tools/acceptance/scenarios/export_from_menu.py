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
    steps.use_script_folder(s, {"plaintext.tms": EXPORTER})
    steps.first_start(s)
    target = os.path.join(s.files, "exported.txt")
    text = steps.export_from_menu(s, "Plain Text Export", target)
    if text != "Exported by a script\n2+3=5\n":
        raise Failure("the export holds %r" % text)
    leftovers = [n for n in os.listdir(s.files) if n.startswith("exported.txt.")]
    if leftovers:
        raise Failure("partial files are left beside the export: %s" % leftovers)
    s.screenshot("exported")
    steps.quit_program(s, save="No")
