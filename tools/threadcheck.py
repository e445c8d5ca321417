#!/usr/bin/env python3
"""Refuses a thread started outside the one guarded function.

  tools/threadcheck.py [--list] [SOURCE_ROOT]   (tools/check-threads runs it)

Every thread of the programs starts through StartThread
(core/base/threadstart.h), or through _beginthread, which calls it: a
thread the system cannot give (an address-space limit, a thread limit) is
said there and its work refused. A raw start instead either ends the
program (a std::thread constructor throws, and nothing catches it) or
drops the failure without a word. The check reads the program's sources
(main/, assistant/, rawhost/, aeplugin/; not tests/ folders, main/testing
or fuzz/) and fails on each raw start that tools/threads.txt does not list
for its file and function:

  a std::thread or std::jthread made with a body (std::thread(f, ...),
  std::thread t(f), std::thread{...}, a thread member declared in the file
  or its header made in a constructor's initialiser list); an emplace_back, emplace or
  push_back with arguments into a container of std::thread declared in the
  file or its header; pthread_create, g_thread_new, g_thread_try_new,
  g_thread_pool_new, std::async, thrd_create, clone, CreateThread and
  _beginthreadex.

  allow FILE FUNCTION WHY   a sound exception
  known FILE FUNCTION WHY   a start still to be moved onto the function (the
                            list only shrinks)

FUNCTION is the function whose body holds the start, as tools/check-writes
finds it. A listed line with no raw start left there fails too.
core/base/threadstart.cpp, the one function, is always let through.
--list prints every raw start found and what lets it pass.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from writecheck import arguments, command_line, read_list, read_sources, sort_out  # noqa: E402

GUARDED = "main/core/base/threadstart.cpp"
# A thread object made with a body: the parenthesis or brace right after
# the type, or after the name it declares.
MADE = re.compile(r"\bstd::j?thread\s*(?:[A-Za-z_]\w*\s*)?([({])")
CALL = re.compile(r"(?<![\w.>])(?:::|std::)?(pthread_create|g_thread_new|g_thread_try_new|g_thread_pool_new|async|"
                  r"thrd_create|clone|CreateThread|_beginthreadex)\s*\(")
MEMBER = re.compile(r"\bstd::j?thread\s+([A-Za-z_]\w*)\s*;")
CONTAINER = re.compile(r"\b(?:std::)?(?:vector|deque|list|array)\s*<\s*std::j?thread\b[^;]*?>\s*\*?\s*([A-Za-z_]\w*)")


def closing(text, start):
    """The text between the bracket at `start` and its match."""
    if text[start] == "(":
        return arguments(text, start)
    depth = 0
    for i in range(start, min(len(text), start + 4000)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[start + 1:i]
    return text[start + 1:start + 4000]


def header_of(sources, rel):
    """The header beside a source file (same name, .h), or None."""
    want = os.path.splitext(rel)[0] + ".h"
    return next((s for s in sources if s.rel == want), None)


def find_starts(sources):
    """[(file, line, function, what)] of every raw thread start, one a line."""
    found, seen = [], set()
    for s in sources:
        if s.rel == GUARDED:
            continue

        def add(offset, what):
            index = s.line_of(offset)
            if s.code[offset] == " " or (s.rel, index) in seen:
                return
            seen.add((s.rel, index))
            found.append((s.rel, index + 1, s.enclosing_function(index), what))
        for m in MADE.finditer(s.code):
            inside = closing(s.code, m.start(1)).strip()
            at_line_start = m.start() == 0 or s.code[m.start() - 1] == "\n"
            # Not a function returning a thread, nor a pointer to one.
            if inside and not at_line_start and inside not in ("*", "&", "&&"):
                add(m.start(), "std::thread made with a body")
        for m in CALL.finditer(s.code):
            if m.group(1) == "async" and not m.group(0).startswith("std::"):
                continue  # only std::async
            add(m.start(), "%s(...)" % ("std::async" if m.group(1) == "async" else m.group(1)))
        header = header_of(sources, s.rel)
        both = s.code + (header.code if header else "")
        # A thread member started in a constructor's initialiser list.
        for name in sorted(set(MEMBER.findall(both))):
            for m in re.finditer(r"[:,]\s*(%s)\s*([({])" % re.escape(name), s.code):
                if closing(s.code, m.start(2)).strip():
                    add(m.start(1), "std::thread %s made with a body" % name)
        names = set(CONTAINER.findall(both))
        for name in sorted(names):
            for m in re.finditer(r"\b%s\s*(?:\.|->)\s*(emplace_back|emplace|push_back)\s*\(" % re.escape(name), s.code):
                args = arguments(s.code, m.end() - 1).strip()
                if args and not re.fullmatch(r"std::move\s*\(\s*\w+\s*\)|\w+", args):
                    add(m.start(), "%s.%s(...) into a container of std::thread" % (name, m.group(1)))
    return found


def main():
    given = command_line("check-threads", "threads.txt", read_list)
    if not given:
        return 2
    listing, root, listed = given
    starts = find_starts(read_sources(root))
    refusal = (": a thread that cannot start ends the program or goes unsaid; start it through StartThread "
               "(core/base/threadstart.h) or list it in tools/threads.txt with why")

    def lookup(rel, function):
        entry = listed.get((rel, function))
        return ((rel, function), "%s: %s" % entry[:2]) if entry else None
    problems, used = sort_out([s + (refusal,) for s in starts], lookup, listing)
    for key in sorted(listed.keys() - used):
        kind, _, number = listed[key]
        problems.append("tools/threads.txt:%d: %s %s %s: listed, but no raw thread start is there" %
                        (number, kind, key[0], key[1]))
    for p in problems:
        print(p)
    if problems:
        print("check-threads: %d problem(s) in %d raw thread starts" % (len(problems), len(starts)))
        return 1
    print("check-threads: %d raw thread starts, each a declared exception; every other thread starts through "
          "StartThread" % len(starts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
