"""File > Tidy up scripts with an empty user folder: the Script Tidy-Up
dialog opens over the main window and Escape closes it as "Proceed As-Is"
does (nothing is misplaced, so it asks nothing); the program runs on."""

import steps
from qmacc import Failure

TITLE = "Quillmere Script Tidy-Up Requested"


def run(s):
    steps.first_start(s)
    s.menu("File", "Tidy up scripts")
    s.wait_window(TITLE, seconds=30)
    s.settle(1.0)
    s.screenshot("tidy-up")
    s.activate(s.wait_window(TITLE, seconds=5))
    s.key("Escape")
    s.wait_no_window(TITLE, seconds=20)
    s.settle(1.0)
    s.check_alive()
    if s.proc.poll() is not None:
        raise Failure("the program ended with status %r after the dialog closed" % s.proc.poll())
    s.screenshot("after-tidy-up")
