"""Screen readers that come and go, each a process of its own that listens
to every event while it runs, the program stopping at any library's CRITICAL
line (G_DEBUG=fatal-criticals): one opens File > New and closes once its
first question shows; the question is answered by Return with no reader
listening; the next reader mirrors the program's tree from its bridge's
cache, which still holds what the reader before was handed of the question
just gone, and presses the update question's No by its button's action.
The program answers it all and quits cleanly."""

import os
import subprocess
import sys

import steps
from qmacc import Failure, deadline_loop

READER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "reader.py")
QUESTION = "Quillmere Helpful Configuration Question"
UPDATES = "Quillmere Auto-update"


class Reader:
    """A reader process doing `task`, listening until stop()."""

    def __init__(self, s, *task):
        self.s = s
        self.task = " ".join(task)
        self.stop_file = os.path.join(s.work, "reader-stop")
        if os.path.exists(self.stop_file):
            os.remove(self.stop_file)
        self.proc = subprocess.Popen(["/usr/bin/python3", "-B", READER, self.stop_file, "120"] + list(task),
                                     env=s.env, stdout=subprocess.PIPE, text=True)

    def stop(self, seconds=60):
        open(self.stop_file, "w").close()
        try:
            out, _ = self.proc.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Failure("the reader doing %s did not end within %gs" % (self.task, seconds))
        sys.stdout.write(out)
        self.s.check_alive()
        if self.proc.returncode != 0:
            raise Failure("the reader doing %s failed: %s" % (self.task, out.strip()))


def run(s):
    s.env["G_DEBUG"] = "fatal-criticals"
    s.start()
    # The first start answered by keys: no reader runs yet.
    s.wait_window(steps.TERMS, seconds=60)
    s.settle(0.5)
    s.key("Return")
    s.wait_window(steps.LANGUAGE, seconds=60)
    s.settle(0.5)
    s.key("Return")
    s.wait_no_window(steps.LANGUAGE)
    for _ in deadline_loop(60, "the main window"):
        s.check_alive()
        if s.run_xdotool("search", "--onlyvisible", "--name", "^" + steps.MAIN_PREFIX).stdout.strip():
            break
    s.settle(1.0)
    opener = Reader(s, "menu", "File", "New")
    s.wait_window(QUESTION, seconds=60)
    # The reader hears the question come, then closes.
    s.settle(1.0)
    opener.stop()
    s.key("Return")
    s.wait_no_window(QUESTION)
    s.wait_window(UPDATES, seconds=60)
    Reader(s, "mirror").stop()
    Reader(s, "press", UPDATES, "No").stop()
    s.wait_no_window(UPDATES)
    steps.answer_no_until_chooser(s)
    s.key("Escape")
    steps.quit_program(s)
