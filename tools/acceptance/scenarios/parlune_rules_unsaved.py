"""A rule taught while the user folder cannot be written is not lost without
a word: with the assistant started from Window > Parlune (empty user
folder), the user folder is made unwritable (immutable when the run is
root's, whom a folder's mode does not bind) and a rule is taught. The chat
says that the rules could not be saved, and why; the rule still answers.
The folder made writable again, the exit's save writes the rules file, and
the assistant started again answers the rule."""

import os
import re
import subprocess

import steps
from qmacc import Failure
from scenarios.parlune_chat import CHAT
from scenarios.parlune_rules_kept import answers
from scenarios.parlune_vocabulary import say

TAUGHT = "define gamma three as say 33"
NOT_SAVED = re.compile(r"Your rules could not be saved to .*parlune_my_rules\.plu: [^.]+\.")


def unwritable(folder, on):
    """No file can be made in the folder (on), or again as before."""
    if os.geteuid() == 0:
        done = subprocess.run(["chattr", "+i" if on else "-i", folder], capture_output=True, text=True)
        if done.returncode != 0:
            raise Failure("the user folder's immutable flag could not be %s: %s" %
                          ("set" if on else "cleared", done.stderr.strip()))
    else:
        os.chmod(folder, 0o555 if on else 0o755)


def copied(s, chat, name, until):
    """The conversation copied to a file once it holds a line that until
    matches (copied again until then, a pause apart so that the rules'
    delayed save comes between): the copy's path and its lines."""
    copy = os.path.join(s.files, name + ".txt")
    lines = []

    def holds():
        s.settle(3.0)
        if os.path.exists(copy):
            os.remove(copy)
        say(s, chat, "copy conversation `%s`" % copy)
        steps.wait_until(s, lambda: os.path.exists(copy) and "copy conversation" in open(copy, errors="replace").read(),
                         20, "the copied conversation")
        lines[:] = open(copy, encoding="utf-8", errors="replace").read().splitlines()
        return any(until(line) for line in lines)

    try:
        steps.wait_until(s, holds, 60, "the line looked for in the copied conversation")
    except Failure:
        raise Failure("the chat showed no such line (see %s)" % copy)
    return copy, lines


def run(s):
    steps.first_start(s)
    mine = os.path.join(s.user, "parlune_my_rules.plu")
    world = os.path.join(s.user, "parlune.xml")
    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(2.0)
    unwritable(s.user, True)
    try:
        say(s, chat, TAUGHT)
        say(s, chat, "gamma three")
        copy, lines = copied(s, chat, "unsaved", lambda line: NOT_SAVED.search(line))
        s.screenshot("rules-not-saved")
    finally:
        unwritable(s.user, False)
    found = answers(copy)
    if not re.search(r"rule\d+", " | ".join(found.get(TAUGHT, []))):
        raise Failure("%r was answered %r (see %s)" % (TAUGHT, found.get(TAUGHT), copy))
    if "33" not in found.get("gamma three", []):
        raise Failure("the taught rule was answered %r while it could not be saved (see %s)" %
                      (found.get("gamma three"), copy))
    if os.path.exists(mine) and '"gamma three"' in open(mine, errors="replace").read():
        raise Failure("the rules file was written in a folder that could not be written")

    # Writable again: the exit's save writes what the failed one could not.
    say(s, chat, "exit")
    s.wait_no_window(CHAT, seconds=30)
    steps.wait_until(s, lambda: os.path.exists(mine) and '"gamma three"' in open(mine, errors="replace").read(), 20,
                     "the taught rule in the rules file after the exit")
    steps.wait_until(s, lambda: os.path.exists(world), 20, "the rule world saved at the exit")

    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(2.0)
    say(s, chat, "gamma three")
    copy, lines = copied(s, chat, "again", lambda line: "gamma three" in line)
    said = answers(copy).get("gamma three", [])
    if "33" not in said:
        raise Failure("started again, the taught rule was answered %r (see %s)" % (said, copy))
    say(s, chat, "exit")
    s.wait_no_window(CHAT, seconds=30)
    steps.quit_program(s)
