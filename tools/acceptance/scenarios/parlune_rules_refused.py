"""A rules file that others may write, planted in the user folder before
Window > Parlune (its sentence would teach a phrase and archive the user's
rules where it says): the chat says that it was not read and why, and where
it was set aside; its phrase answers nothing and its archive is not
written. What the user then teaches is saved in a rules file of the user's
alone, read again at the next start without a word."""

import os
import re
import shutil
import stat
import time

import steps
from qmacc import Failure
from scenarios.parlune_chat import CHAT
from scenarios.parlune_rules_kept import answers
from scenarios.parlune_vocabulary import say

REFUSED = re.compile(r"The rules file (.*parlune_my_rules\.plu) was not read: others may write it\. "
                     r"Only a file that no other user may change is read\. It is set aside as (.*_set_aside\.plu)\.")


def copied(s, chat, name, until, seconds=120):
    """The conversation copied to a file (copied again, a pause apart, until
    it holds a line that `until` matches): its path and lines. A loaded
    machine may take its time over a start and the sentences before; the
    last copy and the screen are kept with the run's output when no such
    line came."""
    copy = os.path.join(s.files, name + ".txt")
    end = time.monotonic() + seconds
    lines = []
    while time.monotonic() < end:
        if os.path.exists(copy):
            os.remove(copy)
        say(s, chat, "copy conversation `%s`" % copy)
        try:
            steps.wait_until(s, lambda: os.path.exists(copy) and
                             "copy conversation" in open(copy, errors="replace").read(), 60, "the copied conversation")
        except Failure:
            s.screenshot(name + "-no-copy")
            raise
        lines = open(copy, encoding="utf-8", errors="replace").read().splitlines()
        if any(until(line) for line in lines):
            return copy, lines
        s.settle(3.0)
    if os.path.exists(copy):
        shutil.copy(copy, os.path.join(s.outdir, name + ".txt"))
    s.screenshot(name + "-no-such-line")
    raise Failure("the chat showed no such line (see %s.txt in the run's output)" % name)


def run(s):
    steps.first_start(s)
    mine = os.path.join(s.user, "parlune_my_rules.plu")
    archive = os.path.join(s.files, "archived.plu")
    with open(mine, "w") as f:
        f.write("define planted word as what is 7 plus 7.\n"
                "archive rules about greet in `%s`.\n" % archive)
    os.chmod(mine, 0o666)

    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(2.0)
    say(s, chat, "planted word")
    say(s, chat, "define greet me as what is 1 plus 2")
    copy, lines = copied(s, chat, "refused", lambda line: "greet me" in line)
    s.screenshot("rules-refused")
    said = [m for m in (REFUSED.search(line) for line in lines) if m]
    if not said or said[0].group(1) != mine:
        raise Failure("the chat did not say the rules file was refused (see %s)" % copy)
    if not os.path.exists(said[0].group(2)):
        raise Failure("the refused rules file is not where the chat said it went (%s)" % said[0].group(2))
    found = answers(copy)
    if "14" in found.get("planted word", []):
        raise Failure("the refused file's phrase answered (see %s)" % copy)
    if os.path.exists(archive):
        raise Failure("the refused file's archive was written")

    say(s, chat, "exit")
    s.wait_no_window(CHAT, seconds=30)
    steps.wait_until(s, lambda: os.path.exists(mine) and '"greet me"' in open(mine, errors="replace").read(), 20,
                     "the taught rule in a new rules file")
    st = os.stat(mine)
    if st.st_uid != os.geteuid() or stat.S_IMODE(st.st_mode) & 0o077:
        raise Failure("the new rules file is %04o of user %d" % (stat.S_IMODE(st.st_mode), st.st_uid))

    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(2.0)
    say(s, chat, "greet me")
    copy, lines = copied(s, chat, "again", lambda line: "greet me" in line)
    if any("was not read" in line for line in lines):
        raise Failure("the user's own rules file was refused (see %s)" % copy)
    if "3" not in answers(copy).get("greet me", []):
        raise Failure("the rule taught after the refusal was answered %r (see %s)" %
                      (answers(copy).get("greet me"), copy))
    say(s, chat, "exit")
    s.wait_no_window(CHAT, seconds=30)
    steps.quit_program(s)
