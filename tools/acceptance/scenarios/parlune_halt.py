"""A procedure that never ends stops at "halt" typed into the chat: the
staged assistant, started on its own with an empty user folder, is taught
a procedure that says its number and jumps back to its first step; run,
it loops; four seconds later a sentence is typed and sent while it loops,
then "halt" is typed after it as a person types, over nothing selected by
hand: the halt stops the loop, the next sentence is answered within two
seconds, the sentence sent before the halt is answered too, and the
assistant's memory stays flat from then on."""

import os
import re
import time

import steps
from qmacc import Failure
from scenarios.parlune_chat import CHAT, start_assistant
from scenarios.parlune_first_launch import say
from scenarios.parlune_rules_kept import answers

TEACHING = ["to spin a number", "say the number", "go to step 1", "finish"]
# How soon the sentence after the halt is answered, and how much the
# assistant may grow in the seconds after it (a loop that kept its words
# grew by about 27 MB a second).
ANSWER_SECONDS = 2
GROWTH_BYTES = 8 << 20


def resident_bytes(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise Failure("no resident size for the assistant (pid %d)" % pid)


def type_line(s, chat, text):
    """Types a line and Return as a person does: the keys go where the
    input line's keyboard is, over whatever the line shows."""
    steps.type_into_chat(s, chat, text)
    s.key("Return")


def run(s):
    assistant, chat = start_assistant(s)
    for sentence in TEACHING:
        say(s, chat, sentence, assistant)
        s.settle(0.5)
    say(s, chat, "spin 3", assistant)
    time.sleep(4)
    s.check_alive()
    # Sent while the loop runs, this sentence waits for the engine; the
    # keys typed next must not join it.
    type_line(s, chat, "what is 2 plus 2")
    type_line(s, chat, "halt")
    copy = os.path.join(s.files, "conversation.txt")
    # One line of two sentences: the copy is written once the answer to
    # the first is shown.
    say(s, chat, "what is 6 times 7. copy conversation `%s`" % copy, assistant)
    try:
        steps.wait_until(s, lambda: os.path.exists(copy), ANSWER_SECONDS, "the sentence after the halt answered")
    finally:
        s.screenshot("halted")
    found = answers(copy)
    said = " | ".join(line for typed, lines in found.items() if typed.startswith("what is 6 times 7")
                      for line in lines)
    if not re.search(r"\b42\b", said):
        raise Failure("the sentence after the halt was answered %r (see %s)" % (said, copy))
    if "halt" not in found:
        raise Failure("the halt typed into the chat never reached the assistant as a halt; typed: %r (see %s)"
                      % (list(found), copy))
    before_halt = " | ".join(found.get("what is 2 plus 2", []))
    if not re.search(r"\b4\b", before_halt):
        raise Failure("the sentence sent before the halt was answered %r (see %s)" % (before_halt, copy))
    before = resident_bytes(s.proc.pid)
    time.sleep(3)
    s.check_alive()
    grown = resident_bytes(s.proc.pid) - before
    if grown > GROWTH_BYTES:
        raise Failure("the assistant grew by %d bytes in the 3 s after the halt" % grown)
    steps.focus_chat_input(s, chat)
    s.key("alt+F4")
    s.wait_no_window(CHAT, seconds=30)
