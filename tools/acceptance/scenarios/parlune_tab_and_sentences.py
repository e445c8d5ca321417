"""The assistant from Window > Parlune over a scene with one tracker, in a
user folder whose saved world is only the user's rules file (the world is
built again from it at the start). In the chat window, Tab moves the
keyboard out of the input line and Shift+Tab brings it back, with no tab
put into the line; the sentence sent then is numbered after the rules
file's statements, which the rebuild numbered (numbers only grow). Typed
sentences then count the selected trackers, jump to frame 5, teach an
event rule that says the name of a window that opens (Preferences, opened
and cancelled), and get the "say" hint with a number as it was typed."""

import os
import re

import pyatspi

import steps
from qmacc import Failure, deadline_loop
from scenarios.parlune_chat import CHAT
from scenarios.parlune_vocabulary import answers, say

RULES = "define wink as echo yes.\ndefine nod as echo no.\n"
# The rebuild performs each statement of RULES as a command.
FIRST = 1 + RULES.count(".\n")
PREFERENCES = "Preferences"
# Each sentence after the first, and a pattern its answer must match.
SENTENCES = [
    ("how many selected trackers are there", r"^1$"),
    ("jump to frame 5", r"^ok\.$"),
    ("what is the current frame", r"^frame 5$"),
    ("when a window opens, say the event's window name", r"^rule\d+$"),
    ("say hello 2.50", r'try "echo hello 2\.50"\.$'),
    ("nod", r"^no( \||$)"),
]


def input_focused(s):
    """Whether the assistant's input line holds the keyboard, read over the
    accessibility bus from the assistant's own tree."""
    kept = s.program
    s.program = os.path.join(steps.staged_folder(s), "Parlune.app", "Contents", "MacOS", "parlune")
    s.app = None
    try:
        field = s.find(lambda a: a.getRoleName() == "text", seconds=20, what="the chat window's input line")
        return field.getState().contains(pyatspi.STATE_FOCUSED)
    finally:
        s.program, s.app = kept, None


def wait_focus(s, wanted, what):
    for _ in deadline_loop(20, what):
        s.check_alive()
        if input_focused(s) == wanted:
            return
        s.settle(0.2)


def run(s):
    steps.scene_with_clicked_tracker(s)
    with open(os.path.join(s.user, "parlune_my_rules.plu"), "w") as f:
        f.write(RULES)
    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(3.0)

    steps.type_into_chat(s, chat, "echo before")
    wait_focus(s, True, "the input line holding the keyboard")
    s.key("Tab")
    try:
        wait_focus(s, False, "Tab to move the keyboard out of the input line")
        s.key("shift+Tab")
        wait_focus(s, True, "Shift+Tab to bring the keyboard back to the input line")
    finally:
        s.screenshot("after-tabs")
    steps.type_into_chat(s, chat, " after")
    s.key("Return")
    s.settle(1.0)
    for sentence, _ in SENTENCES:
        say(s, chat, sentence)
    s.menu("Edit", "Edit Preferences")
    s.find(lambda a: a.getRoleName() == "frame" and a.name == PREFERENCES, seconds=30,
           what="the Preferences dialog")
    s.settle(0.5)
    s.press_button("Cancel")
    s.wait_no_window(PREFERENCES)

    copy = os.path.join(s.files, "conversation.txt")
    say(s, chat, "copy conversation `%s`" % copy)
    steps.wait_until(s, lambda: os.path.exists(copy) and "copy conversation" in open(copy, errors="replace").read(),
                     20, "the copied conversation")
    text = open(copy, errors="replace").read()
    if "You [Command %d]: echo before after\n" % FIRST not in text:
        raise Failure("the first sentence after the rebuild is not command %d as typed, without a tab (see %s)"
                      % (FIRST, copy))
    found = answers(copy)
    if found.get(FIRST) != ["before after"]:
        raise Failure("the first sentence was answered %r (see %s)" % (found.get(FIRST), copy))
    for number, (sentence, pattern) in enumerate(SENTENCES, start=FIRST + 1):
        said = " | ".join(found.get(number, []))
        if not re.search(pattern, said):
            raise Failure("%r was answered %r (see %s)" % (sentence, said, copy))
    # The event rule's answer follows the last sentence before the window
    # opened.
    if PREFERENCES not in found.get(FIRST + len(SENTENCES), []):
        raise Failure("the window that opened was not said by its name (see %s)" % copy)
    steps.quit_program(s, save="No")
    s.wait_no_window(CHAT, seconds=30)
