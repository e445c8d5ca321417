"""FIFOs where the user folder's files should be (the analytics id, the key
map, a tool script and a language file in scripts/) hold nothing up: the
first start asks its questions and reaches the main window, the error log
names each FIFO as skipped, the FIFOs are left as they are, and Quit ends
the program cleanly. At the next start the key map is a symbolic link to a
file that is gone (a dotfiles folder moved away): the log names it as such,
the link stays as it was and the program runs on."""

import os
import stat
import time

import steps
from qmacc import Failure

FIFOS = ["analytics_id.txt", "keybd14.ini", os.path.join("scripts", "tool.tms"),
         os.path.join("scripts", "language.xml")]


def log_text(s):
    try:
        with open(os.path.join(s.user, "Quillmere_error_log.txt"), errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def wait_said(s, said):
    # The log is written out every 2 s.
    end = time.monotonic() + 20
    while time.monotonic() < end and not all(line in log_text(s) for line in said):
        s.check_alive()
        time.sleep(0.2)
    missing = [line for line in said if line not in log_text(s)]
    if missing:
        raise Failure("the error log does not say %r" % missing)


def run(s):
    os.makedirs(os.path.join(s.user, "scripts"))
    paths = [os.path.join(s.user, name) for name in FIFOS]
    for path in paths:
        os.mkfifo(path)
    steps.first_start(s)
    wait_said(s, [path + " is a FIFO: it was skipped." for path in paths])
    for path in paths:
        if not stat.S_ISFIFO(os.lstat(path).st_mode):
            raise Failure("%s is no longer the FIFO it was" % path)
    s.screenshot("main-window")
    steps.quit_program(s)

    keys = paths[FIFOS.index("keybd14.ini")]
    os.remove(keys)
    os.symlink(os.path.join(s.files, "dotfiles", "keybd14.ini"), keys)
    s.start()
    steps.main_window(s)
    wait_said(s, [keys + " is a symbolic link to a file that is not there: it was skipped."])
    if not os.path.islink(keys) or os.path.exists(keys):
        raise Failure("%s is no longer the link to nothing it was" % keys)
    steps.quit_program(s)
