"""What a user teaches the assistant outlives a damaged rule world, and a
slip cannot take its language away: with the assistant started from
Window > Parlune (empty user folder), a rule is taught and the assistant
exited; its saved world is then overwritten with garbage. Started again,
the chat says where the damaged world was put aside, the taught rule
answers, "delete rule 1" and "forget rule 6" are refused as ground rules,
arithmetic still answers, and the close box ends the assistant even after
a rule of the user's made "exit" read two ways."""

import os
import re

import steps
from qmacc import Failure
from scenarios.parlune_chat import CHAT
from scenarios.parlune_vocabulary import say

SENTENCES = [
    ("greet me", r"^3$"),
    ("delete rule 1", r"ground rules cannot be deleted or forgotten"),
    ("forget rule 6", r"ground rules cannot be deleted or forgotten"),
    ("what is 2 plus 3", r"^5$"),
    # "exit" now reads two ways; the close box must not depend on it.
    ("define exit as say 7", r"rule\d+"),
]


def answers(path):
    """The lines of the copied conversation after each typed sentence, by
    the sentence (the lines before the first under ""), without their
    "Parlune[n]: " lead. The rules file read at the start takes command
    numbers too, so the sentences' numbers are not known beforehand."""
    found, typed = {}, ""
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            match = re.match(r"You \[Command \d+\]: (.*)$", line)
            if match:
                typed = match.group(1)
                continue
            found.setdefault(typed, []).append(re.sub(r"^Parlune\[\d+\]: ?", "", line))
    return found


def run(s):
    steps.first_start(s)
    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(2.0)
    say(s, chat, "define greet me as what is 1 plus 2")
    say(s, chat, "exit")
    s.wait_no_window(CHAT, seconds=30)
    world = os.path.join(s.user, "parlune.xml")
    steps.wait_until(s, lambda: os.path.exists(world), 20, "the assistant's rule world saved at its exit")
    with open(world, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n not a rule world at all")

    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(2.0)
    for sentence, _ in SENTENCES:
        say(s, chat, sentence)
    copy = os.path.join(s.files, "conversation.txt")
    say(s, chat, "copy conversation `%s`" % copy)
    steps.wait_until(s, lambda: os.path.exists(copy) and "plus 3" in open(copy, errors="replace").read(), 20,
                     "the copied conversation")
    s.screenshot("rules-kept")
    found = answers(copy)
    aside = os.path.join(s.user, "parlune_backup.xml")
    if not any("put aside as " + aside in line for line in found.get("", [])):
        raise Failure("the chat did not say where the damaged world went (see %s)" % copy)

    if any("Another Parlune" in line for lines in found.values() for line in lines):
        raise Failure("the assistant started again took the exited one for another (see %s)" % copy)
    for sentence, pattern in SENTENCES:
        said = " | ".join(found.get(sentence, []))
        if not re.search(pattern, said):
            raise Failure("%r was answered %r (see %s)" % (sentence, said, copy))

    # The close box, with no main program connected to the assistant.
    steps.focus_chat_input(s, chat)
    s.key("alt+F4")
    s.wait_no_window(CHAT, seconds=30)
    steps.quit_program(s)
