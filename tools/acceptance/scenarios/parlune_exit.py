"""Window > Parlune with an empty user folder, then "exit" typed into the
assistant's input line: the assistant saves its rule world into the user
folder and ends, its chat window goes, and the main program keeps running
until it is quit itself."""

import os

import steps
from qmacc import Failure

CHAT = "Parlune - Chat Assistant"


def run(s):
    steps.first_start(s)
    title = steps.main_window(s)
    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(1.0)
    steps.type_into_chat(s, chat, "exit")
    s.screenshot("exit-typed")
    s.key("Return")
    try:
        s.wait_no_window(CHAT, seconds=30)
    except Failure:
        s.screenshot("exit-chat-stays")
        raise
    world = os.path.join(s.user, "parlune.xml")
    steps.wait_until(s, lambda: os.path.exists(world), 20, "the assistant's rule world saved at its exit")
    # The main program was not asked to quit.
    s.settle(1.0)
    if steps.main_window(s, seconds=10) != title:
        raise Failure("the main window changed when the assistant exited")
    s.screenshot("exit-main-stays")
    steps.quit_program(s)
