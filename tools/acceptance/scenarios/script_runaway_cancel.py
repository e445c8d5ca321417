"""A tool script from the Script menu that adds a light and then loops for
ever: past two seconds its progress window shows, Cancel in it ends the
script with a run-time error, and the program goes on: the light stays,
Edit > Undo names the aborted run, and Quit ends the program cleanly."""

import time

import steps
from qmacc import Failure

TOOL = """//TAMSELT Loop Forever
l = new Lite
n = 0
while (1)
  n = n + 1
end
"""

WINDOW = "Running Loop Forever"


def run(s):
    steps.use_script_folder(s, {"loopforever.tms": TOOL})
    steps.first_start(s)
    started = time.monotonic()
    s.menu("Script", "Loop Forever")
    s.wait_window(WINDOW, seconds=30)
    if time.monotonic() - started < 1.5:
        raise Failure("the progress window showed before the script had run two seconds")
    s.screenshot("progress-window")
    steps.press_button_in(s, WINDOW, "Cancel")
    steps.dismiss_alert(s, "Script cancelled from its progress window", "the run-time error")
    s.wait_no_window(WINDOW, seconds=20)
    # The light is a change: on a slow run the auto-save question has come.
    steps.answer_autosave(s, seconds=0.5)
    undo = steps.undo_item_naming(s, "ABORTED tool Loop Forever")
    if "ABORTED tool Loop Forever" not in undo:
        raise Failure("Edit > Undo reads %r, not the aborted run" % undo)
    steps.quit_program(s, save="No")
