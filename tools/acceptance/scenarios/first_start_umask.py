"""A first start under umask 000 (some desktops and shared workstations set
it), its user folder not there yet: the program's first start, Window >
Parlune, a rule taught and the assistant's exit, then Quit. Every folder
either program made (the user folder and its parents among them) is 0700
and every file 0600, none another user's: the table of all of them is
given where one is not."""

import os
import stat

import steps
from qmacc import Failure
from scenarios.parlune_chat import CHAT
from scenarios.parlune_vocabulary import say


def modes(root):
    """Every folder and file under root: (path, mode, is a folder, owner)."""
    found = []
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            found.append((os.path.relpath(path, root), stat.S_IMODE(st.st_mode), stat.S_ISDIR(st.st_mode),
                          st.st_uid))
    return sorted(found)


def run(s):
    fresh = os.path.join(s.work, "fresh")
    s.user = os.path.join(fresh, "Kestrune", "Quillmere 2025")
    s.env["QUILLMERE_USER_FOLDER"] = s.user
    old = os.umask(0)
    try:
        steps.first_start(s)
    finally:
        os.umask(old)
    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(2.0)
    say(s, chat, "define greet me as what is 1 plus 2")
    say(s, chat, "exit")
    s.wait_no_window(CHAT, seconds=30)
    steps.wait_until(s, lambda: os.path.exists(os.path.join(s.user, "parlune.xml")), 20,
                     "the assistant's rule world saved at its exit")
    steps.quit_program(s)

    table = modes(fresh)
    wrong = [(p, m, d, u) for p, m, d, u in table if m != (0o700 if d else 0o600) or u != os.geteuid()]
    lines = "\n".join("%s %04o%s" % (p, m, "/" if d else "") for p, m, d, u in table)
    for name in ("Kestrune", "Kestrune/Quillmere 2025", "Kestrune/Quillmere 2025/parlune.xml",
                 "Kestrune/Quillmere 2025/parlune_my_rules.plu", "Kestrune/Quillmere 2025/Quillmere_error_log.txt"):
        if name not in (p for p, _, _, _ in table):
            raise Failure("the first start made no %s:\n%s" % (name, lines))
    if wrong:
        raise Failure("under umask 000 these are not the user's alone:\n%s\nall:\n%s" %
                      ("\n".join("%s %04o" % (p, m) for p, m, _, _ in wrong), lines))
