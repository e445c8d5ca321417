"""File > Export with an exporter script from an extra script folder and an
empty user folder: the exporter is listed in the submenu, the save chooser
takes the file name, and the file holds what the script wrote. The exporter
then shows among the recent exporters after File > Export Again and runs
again from there; a tool run from the Script menu shows after Script Bar
Manager with " (again)" and runs again from there."""

import os

import steps
from qmacc import Failure

EXPORTER = """//TAMSELX .txt Plain Text Export
Exported by a script
@[ sprintf("%d+%d=%d", 2, 3, 2 + 3) ]@
"""

TOOL = """//TAMSELT Say Hello
Scene.BatcherMessage("hello from the tool")
"""


def run(s):
    steps.use_script_folder(s, {"plaintext.tms": EXPORTER, "hello.tms": TOOL})
    steps.first_start(s)
    target = os.path.join(s.files, "exported.txt")
    text = steps.export_from_menu(s, "Plain Text Export", target)
    if text != "Exported by a script\n2+3=5\n":
        raise Failure("the export holds %r" % text)
    leftovers = [n for n in os.listdir(s.files) if n.startswith("exported.txt.")]
    if leftovers:
        raise Failure("partial files are left beside the export: %s" % leftovers)
    s.screenshot("exported")

    again = os.path.join(s.files, "again.txt")
    # The recent exporter after Export Again, not the Export submenu's item.
    text = steps.export_through(s, ("File", "Plain Text Export"), again)
    if text != "Exported by a script\n2+3=5\n":
        raise Failure("the export from the recent exporters holds %r" % text)
    s.screenshot("exported-again")

    steps.tool_message(s, "Say Hello", "hello from the tool")
    steps.tool_message(s, "Say Hello (again)", "hello from the tool")
    s.screenshot("script-again")
    steps.quit_program(s, save="No")
