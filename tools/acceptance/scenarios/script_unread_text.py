"""A tool script from the Script menu whose third line takes an attribute of
a call's result, which the language cannot continue: the run stops with a
syntax error naming that line before anything runs (the message of its
first line never shows), instead of running the first lines and dropping
the rest unread."""

import time

import steps
from qmacc import Failure, find_in, texts_in

TOOL = """//TAMSELT Unread Text Check
Scene.BatcherMessage("first line ran")
"[" Vector(1, 0, 0).x "]"
Scene.BatcherMessage("last line ran")
"""


def run(s):
    steps.use_script_folder(s, {"unreadtext.tms": TOOL})
    steps.first_start(s)
    s.menu("Script", "Unread Text Check")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=30, what="the syntax error")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    if "ran" in shown:
        raise Failure("the script ran before its syntax error: %r" % shown)
    if "unreadtext.tms::3, Syntax error (no shift or reduce)" not in shown:
        raise Failure("the message is %r, not the syntax error on line 3" % shown)
    s.screenshot("syntax-error")
    s.press_button("OK")
    # Nothing of the script runs after the report either.
    end = time.monotonic() + 2
    while time.monotonic() < end:
        hit = find_in(s.application(), lambda a: a.getRoleName() == "alert")
        if hit is not None:
            raise Failure("a message followed the syntax error: %r" % " ".join(texts_in(hit)))
        time.sleep(0.2)
    steps.quit_program(s)
