"""A user folder holding a small "winlayout14.xml" of 31 split levels, each
of whose two tagged children names the next level (2^31 paths): the file is
refused with its message and the program reaches its main window with the
factory layout within seconds, the view area between the bars."""

import os
import time

import steps
from qmacc import Failure

LEVELS = 31
MESSAGE = "User's winlayout did not read ok, falling back to system's."


def doubling_layout(levels):
    lines = ['<winlayout><Layout name="doubling"><tagged name="s0"/></Layout>']
    for i in range(levels):
        nxt = "s%d" % (i + 1)
        lines.append('<split tag="s%d" side="left" pixels="1"><tagged name="%s"/><tagged name="%s"/></split>'
                     % (i, nxt, nxt))
    lines.append('<window tag="s%d" name="content"/></winlayout>' % levels)
    return "\n".join(lines) + "\n"


def run(s):
    with open(os.path.join(s.user, "winlayout14.xml"), "w") as f:
        f.write(doubling_layout(LEVELS))
    started = time.monotonic()
    s.start()
    steps.answer_terms(s)
    steps.answer_language(s)
    steps.dismiss_alert(s, MESSAGE, "the message refusing the layout")
    steps.main_window(s, seconds=20)
    took = time.monotonic() - started
    s.screenshot("factory-layout")
    if took > 30:
        raise Failure("the main window took %.1f s" % took)
    steps.quit_program(s)
