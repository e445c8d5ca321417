"""What a user teaches the assistant stays theirs whatever became of its
identity file: with the assistant started from Window > Parlune (empty user
folder), a rule is taught, and the user's rules file holds it while the
assistant still runs. The assistant exited, its identity file is removed
and new ground rules are installed twice (a user ground-rules file of a
later version, then of a later one again): each start builds the world
again from them and the rules file, and the taught rule answers every
time."""

import os
import re

import steps
from qmacc import Failure
from scenarios.parlune_chat import CHAT
from scenarios.parlune_rules_kept import answers
from scenarios.parlune_vocabulary import say

TAUGHT = "define greet me as what is 1 plus 2"


def modified(path):
    try:
        return os.stat(path).st_mtime_ns
    except OSError:
        return None


def install_ground_rules(s, version):
    """New ground rules as an update installs them: the staged ones as the
    user's ground-rules file, of a later version."""
    stage = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(s.program)))))
    with open(os.path.join(stage, "parlune_ground_rules.xml"), encoding="utf-8") as f:
        text = f.read()
    later, found = re.subn(r'rules_version="[^"]*"', 'rules_version="%d"' % version, text, count=1)
    if found != 1:
        raise Failure("the staged ground rules name no rules version")
    with open(os.path.join(s.user, "parlune_ground_rules.xml"), "w", encoding="utf-8") as f:
        f.write(later)


def session(s, name, sentences, while_running=None):
    """Window > Parlune, the sentences typed and the conversation copied,
    then exit, waited for until the world is saved: what each sentence was
    answered."""
    world = os.path.join(s.user, "parlune.xml")
    before = modified(world)
    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(2.0)
    for sentence in sentences:
        say(s, chat, sentence)
    if while_running:
        while_running()
    copy = os.path.join(s.files, name + ".txt")
    say(s, chat, "copy conversation `%s`" % copy)
    steps.wait_until(s, lambda: os.path.exists(copy) and sentences[-1] in open(copy, errors="replace").read(), 20,
                     "the copied conversation")
    s.screenshot(name)
    say(s, chat, "exit")
    s.wait_no_window(CHAT, seconds=30)
    steps.wait_until(s, lambda: modified(world) not in (None, before), 20, "the rule world saved at the exit")
    found = answers(copy)
    if any("Another Parlune" in line for lines in found.values() for line in lines):
        raise Failure("the assistant started again took the exited one for another (see %s)" % copy)
    return found, copy


def run(s):
    steps.first_start(s)
    mine = os.path.join(s.user, "parlune_my_rules.plu")

    def holds_rule():
        return os.path.exists(mine) and '"greet me"' in open(mine, errors="replace").read()

    def on_disk():
        # Written a moment after it was taught, not only at the exit.
        steps.wait_until(s, holds_rule, 20, "the taught rule in the rules file while the assistant runs")

    found, copy = session(s, "taught", [TAUGHT, "greet me"], on_disk)
    if "3" not in found.get("greet me", []):
        raise Failure("'greet me' was answered %r right after it was taught (see %s)" % (found.get("greet me"), copy))

    os.remove(os.path.join(s.user, "parlune_identity.bin"))
    for version in (2, 3):
        install_ground_rules(s, version)
        found, copy = session(s, "update%d" % version, ["greet me", "what is 2 plus 3"])
        for sentence, answer in (("greet me", "3"), ("what is 2 plus 3", "5")):
            if answer not in found.get(sentence, []):
                raise Failure("after the update to version %d, %r was answered %r (see %s)" %
                              (version, sentence, found.get(sentence), copy))
    if not holds_rule():
        raise Failure("the rules file lost the taught rule")
    steps.quit_program(s)
