"""A sentence the staged assistant does not understand goes back into its
input line selected; another program on the display then takes the PRIMARY
selection, as selecting text in a terminal does (xclip, a second X client):
the next sentence typed replaces the one given back and is answered alone,
not glued to it."""

import os
import re
import subprocess
import time

import steps
from qmacc import Failure, run_tool
from scenarios.parlune_chat import CHAT, start_assistant
from scenarios.parlune_first_launch import say
from scenarios.parlune_halt import type_line
from scenarios.parlune_rules_kept import answers

FAILED = "what is 2 plux 2"
NEXT = "what is 9 minus 1"
TAKEN = "text selected elsewhere"


def take_primary(s):
    """A second client owning PRIMARY until it ends; returns once it does."""
    taker = subprocess.Popen(["xclip", "-quiet", "-selection", "primary", "-i"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=s.env)
    taker.stdin.write(TAKEN.encode())
    taker.stdin.close()
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if run_tool(["xclip", "-selection", "primary", "-o"], env=s.env).stdout == TAKEN:
            return taker
        time.sleep(0.1)
    taker.kill()
    raise Failure("xclip did not take the PRIMARY selection within 10 s")


def run(s):
    assistant, chat = start_assistant(s)
    type_line(s, chat, FAILED)
    # The sentence is answered and given back before the selection goes.
    time.sleep(1.5)
    taker = take_primary(s)
    try:
        s.settle(0.5)
        type_line(s, chat, NEXT)
        copy = os.path.join(s.files, "conversation.txt")
        s.settle(1.0)
        say(s, chat, "copy conversation `%s`" % copy, assistant)
        steps.wait_until(s, lambda: os.path.exists(copy), 10, "the conversation copied")
    finally:
        taker.kill()
        taker.wait()
        s.screenshot("after-selection-taken")
    found = answers(copy)
    said = " | ".join(found.get(NEXT, []))
    if not re.search(r"\b8\b", said):
        raise Failure("the sentence typed after another program took the selection was taken as %r, answered %r"
                      % ([typed for typed in found if NEXT in typed], said))
    if FAILED not in found:
        raise Failure("the sentence not understood never reached the assistant; typed: %r" % list(found))
    steps.focus_chat_input(s, chat)
    s.key("alt+F4")
    s.wait_no_window(CHAT, seconds=30)
