#!/usr/bin/env python3
"""Refuses a descriptor the programs open without close-on-exec.

  tools/cloexeccheck.py [--list] [SOURCE_ROOT]   (tools/check-cloexec runs it)

Every descriptor the programs open is closed at every exec: a descriptor
left open across one reaches every child started meanwhile, from any
thread (the assistant, a script's system() shell, the update download,
a camera-raw helper), which then holds the file, pipe or listening socket
for as long as it lives. The check reads the program's sources (main/,
assistant/, rawhost/, aeplugin/; not tests/ folders, main/testing or
fuzz/) and fails on each call that opens one without it that
tools/cloexec.txt does not list for its file and function:

  open, open64, openat, creat, socket, socketpair, accept, pipe, dup, dup2,
  dup3, mkstemp, mkostemp, eventfd, memfd_create, inotify_init1,
  epoll_create1, timerfd_create, signalfd, pipe2, accept4 without a
  *_CLOEXEC flag among their arguments (creat, pipe, accept, dup, mkstemp,
  inotify_init and epoll_create have none: they always fail); fopen,
  fopen64 and freopen without "e" in a literal mode.

  allow FILE FUNCTION WHY   a sound exception (a descriptor meant for a child)

FUNCTION is the function whose body holds the call, as tools/check-writes
finds it. A listed line with no such call left there fails too. --list
prints every call found and what lets it pass. GLib's and the C++
streams' own opens are outside what the check reads.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from writecheck import arguments, check_listed  # noqa: E402

FLAGGED = ("open", "open64", "openat", "socket", "socketpair", "dup3", "mkostemp", "eventfd", "memfd_create",
           "inotify_init1", "epoll_create1", "timerfd_create", "signalfd", "pipe2", "accept4")
NEVER = ("creat", "pipe", "accept", "dup", "dup2", "mkstemp", "inotify_init", "epoll_create")
MODES = ("fopen", "fopen64", "freopen")
CALL = re.compile(r"(?<![\w.>:])(?:::|std::)?(%s)\s*\(" % "|".join(FLAGGED + NEVER + MODES))
MODE = re.compile(r'"([a-z+]*)"\s*$')


def names_cloexec(args, code):
    """Whether the arguments give a *_CLOEXEC flag, themselves or through a
    name the file sets to one (a flags constant or variable)."""
    if "CLOEXEC" in args:
        return True
    for name in set(re.findall(r"\b[A-Za-z_]\w*\b", args)):
        if re.search(r"\b%s\s*(?:=|\|=)[^;]*CLOEXEC" % re.escape(name), code):
            return True
    return False


def without_cloexec(name, args, code):
    """What is wrong with the call, or None when it closes at exec."""
    if name in NEVER:
        return "%s(...) has no close-on-exec form" % name
    if name in MODES:
        mode = MODE.search(args)
        return None if mode and "e" in mode.group(1) else '%s(...) without "e" in its mode' % name
    return None if names_cloexec(args, code) else "%s(...) without a *_CLOEXEC flag" % name


def find_opens(sources):
    found, seen = [], set()
    for s in sources:
        for m in CALL.finditer(s.code):
            # The mode is a string literal: read in the text itself.
            what = without_cloexec(m.group(1), arguments(s.text, m.end() - 1), s.code)
            index = s.line_of(m.start())
            if what and (s.rel, index) not in seen:
                seen.add((s.rel, index))
                found.append((s.rel, index + 1, s.enclosing_function(index), what))
    return found


def main():
    return check_listed(
        "check-cloexec", "cloexec.txt", find_opens,
        ": a descriptor open across an exec reaches every child started meanwhile; open it with "
        "O_CLOEXEC (SOCK_CLOEXEC, pipe2, accept4, F_DUPFD_CLOEXEC, fopen's \"e\") or list it in "
        "tools/cloexec.txt with why",
        "no open without close-on-exec is there", "opens without close-on-exec",
        "opens without close-on-exec, each a declared exception; every other descriptor closes at exec")

if __name__ == "__main__":
    sys.exit(main())
