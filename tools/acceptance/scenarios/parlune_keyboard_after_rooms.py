"""The assistant from Window > Parlune over a scene with one tracker: a
room switch and a panel switch asked in the chat leave the keyboard in the
chat window, as views, frames and playback do, so the next sentence typed
goes to the chat, not to the main window's shortcuts."""

import time

import steps
from qmacc import Failure
from scenarios.parlune_chat import CHAT

SENTENCES = ["switch to the trackers room", "open the lens panel", "switch to the solver room"]
# The main window used to take the keyboard about 2.5 s after the switch.
WATCHED = 6.0


def run(s):
    steps.scene_with_clicked_tracker(s)
    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(3.0)
    for sentence in SENTENCES:
        steps.type_into_chat(s, chat, sentence, select_all=True)
        s.key("Return")
        end = time.monotonic() + WATCHED
        while time.monotonic() < end:
            s.sync(must=False)
            if not steps.chat_holds_focus(s, chat):
                raise Failure("after %r the keyboard went to %r (see %s)"
                              % (sentence, steps.focus_name(s), s.screenshot("focus-after-switch")))
            s.settle(0.3)
    steps.quit_program(s, save="No")
    s.wait_no_window(CHAT, seconds=30)
