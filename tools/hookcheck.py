#!/usr/bin/env python3
"""Checks that every hook the program calls is installed by the program.

  tools/hookcheck.py [--list] [SOURCE_ROOT]   (tools/check-hooks runs it)

A hook here is a function pointer defined at file scope: a line at column 0
of a .cpp file of the program (main/, assistant/, rawhost/, aeplugin/) of
the form `R (*Name)(ARGS) = ...;`, or `Type Name = ...;` / `Type Name;`
where Type is a function-pointer alias (`using Type = R (*)(...)` or
`typedef R (*Type)(...)`) or a std::function, or such an alias held in a
std::atomic (`std::atomic<Type> Name{...};`), which is called through
`Name.load()` and set by `.store(` or `.exchange(` as well as by `=`. Test code (tests/ folders,
main/testing, fuzz/) may assign any hook, but counts for nothing here.
A name defined in two files is taken as file-local in each (static or in an
unnamed namespace): only its own file's mentions count for it.

A hook is called when program code names it followed by `(` outside its
own definition. A called hook passes when
  - it starts with a value (a function or a lambda): the program works as
    it starts, and tests may replace it; or
  - program code outside its definition assigns it (`Name = ...`, not
    `==`), at file scope or in a function that program code calls in turn
    (the usual `InstallX` or `SetXHook` called from the start-up code); or
  - tools/hooks.txt names it: a declared test seam, with why, or a known
    gap still to go.
Otherwise it fails: it starts null and only tests assign it, or nothing
does, or only a function nobody calls (a user reaches a feature that does
nothing). A listed seam that the program installs after all, or that is no
longer a hook, fails too, so the list holds only what is true. --list
prints every hook the program calls and what installs it.

The check reads text, not a parse: comments and string literals are
blanked first, definitions sit on one line, and a statement's enclosing
function is the last line at column 0 before it that opens one. An
installer counts when program code names it anywhere outside its own head
(one level: its own caller is not followed up to start-up), and a hook set
through a pointer to it is not seen (none is). That fits this code base's
style and keeps the check at a few seconds.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cppscan import IDENT, PROGRAM_ROOTS, ScannedText, blank_comments, is_test_path  # noqa: E402

SOURCE_SUFFIXES = (".cpp", ".h", ".inc", ".mm")

WORD = re.compile(IDENT)
# `R (*Name)(ARGS) = INIT;` at file scope.
RAW_HOOK = re.compile(r"^(?:static[ \t]+)?(?!typedef\b)[A-Za-z_][\w:<>, \t\*&]*?\([ \t]*\*[ \t]*(" + IDENT +
                      r")[ \t]*\)[ \t]*\(.*\)[ \t]*(?:=[ \t]*(.*?))?;[ \t]*$", re.M)
# `using Type = R (*)(ARGS);` and `typedef R (*Type)(ARGS);`.
USING_ALIAS = re.compile(r"\busing[ \t]+(" + IDENT + r")[ \t]*=[^;=\n(]*\(\s*\*\s*\)\s*\(")
TYPEDEF_ALIAS = re.compile(r"\btypedef[ \t]+[^;\n(]*\(\s*\*\s*(" + IDENT + r")\s*\)\s*\(")
# `Type Name = INIT;` / `Type Name;` at file scope, Type checked afterwards.
TYPED_VAR = re.compile(r"^(?:static[ \t]+)?((?:std::function<.*>)|(?:std::atomic<[ \t]*" + IDENT + r"[ \t]*>)|" +
                       IDENT + r")[ \t]+(" + IDENT +
                       r")[ \t]*(?:=[ \t]*(.*?)|\{[ \t]*(.*?)[ \t]*\})?;[ \t]*$", re.M)
# A line at column 0 that opens a function definition: `... Name(...` with
# no `;` or `=` before the parenthesis (that would be a declaration or a
# variable) and the line not closing a statement.
FUNCTION_HEAD = re.compile(r"^(?!(?:if|for|while|switch|return|else|do)\b)[A-Za-z_~][^;=(]*?\b(" + IDENT +
                           r")\s*\((?!\s*\*)")
NULL_START = {"", "nullptr", "NULL", "0", "{}"}
ATOMIC_TYPE = re.compile(r"std::atomic<[ \t]*(" + IDENT + r")[ \t]*>$")
# An atomic hook read for a call, or set, through its member functions.
ATOMIC_LOAD = re.compile(r"\s*\.\s*load\s*\(")
ATOMIC_SET = re.compile(r"\s*\.\s*(?:store|exchange)\s*\(")
MEMBER_ACCESS = re.compile(r"(?:\.|->)\s*$")


class Source(ScannedText):
    def __init__(self, rel, text):
        super().__init__(rel, blank_comments(text, strings=True))
        self.test = is_test_path(rel)


def read_sources(root):
    sources = []
    for top in PROGRAM_ROOTS + ("fuzz",):
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    sources.append(Source(os.path.relpath(path, root), f.read()))
    return sources


def find_hooks(sources):
    """[(name, file, line number, initial value text)] of the hooks defined."""
    aliases = set()
    for s in sources:
        if "(*" in s.text.replace(" ", ""):
            aliases.update(USING_ALIAS.findall(s.text))
            aliases.update(TYPEDEF_ALIAS.findall(s.text))
    hooks = []
    for s in sources:
        if s.test or not s.rel.endswith((".cpp", ".mm")):
            continue
        for m in RAW_HOOK.finditer(s.text):
            if not m.group(0).startswith(("extern", "using", "typedef", "return")):
                hooks.append((m.group(1), s.rel, s.line_of(m.start()) + 1, (m.group(2) or "").strip()))
        for m in TYPED_VAR.finditer(s.text):
            held = ATOMIC_TYPE.match(m.group(1))
            if m.group(1) in aliases or m.group(1).startswith("std::function<") or (held and held.group(1) in aliases):
                init = m.group(3) if m.group(3) is not None else (m.group(4) or "")
                hooks.append((m.group(2), s.rel, s.line_of(m.start()) + 1, init.strip()))
    return hooks


class Hook:
    def __init__(self, name, rel, number, init, local):
        self.name, self.rel, self.number, self.init, self.local = name, rel, number, init, local
        self.called = False
        self.program_sets = []  # (file, line, enclosing function or None)
        self.test_set = None    # "file:line" of the first test assignment

    def where(self):
        return "%s:%d: %s" % (self.rel, self.number, self.name)


def scan(sources, found):
    """The hooks, with where each is called and assigned."""
    count = {}
    for name, *_ in found:
        count[name] = count.get(name, 0) + 1
    by_name = {}
    for name, rel, number, init in found:
        by_name.setdefault(name, []).append(Hook(name, rel, number, init, count[name] > 1))
    patterns = {name: re.compile(r"\b" + re.escape(name) + r"\b") for name in by_name}
    assignment = re.compile(r"\s*=(?!=)")
    member_before = re.compile(r"(?:[\w\]\)]|\.|->|::)\s*$")
    for s in sources:
        for name in sorted(by_name.keys() & set(WORD.findall(s.text))):
            hooks = by_name[name]
            hook = next((h for h in hooks if h.rel == s.rel), None) if hooks[0].local else hooks[0]
            if hook is None:
                continue
            for m in patterns[name].finditer(s.text):
                index = s.line_of(m.start())
                if (s.rel, index + 1) == (hook.rel, hook.number):
                    continue
                line = s.lines[index]
                column = m.start() - s.starts[index]
                rest = line[column + len(name):]
                if (rest.lstrip().startswith("(") or ATOMIC_LOAD.match(rest)) and not s.test:
                    hook.called = True
                if ((assignment.match(rest) and not member_before.search(line[:column])) or
                        (ATOMIC_SET.match(rest) and not MEMBER_ACCESS.search(line[:column]))):
                    if s.test:
                        hook.test_set = hook.test_set or "%s:%d" % (s.rel, index + 1)
                    else:
                        hook.program_sets.append((s.rel, index + 1, s.enclosing_function(index)))
    return [h for hooks in by_name.values() for h in hooks]


def functions_called(sources, wanted):
    """The functions of `wanted` that program code calls or passes on."""
    used = set()
    if not wanted:
        return used
    calls = re.compile(r"\b(" + "|".join(sorted(map(re.escape, wanted), key=len, reverse=True)) +
                       r")\s*[\(,;\)]")
    for s in sources:
        if s.test:
            continue
        for m in calls.finditer(s.text):
            line = s.lines[s.line_of(m.start())]
            head = FUNCTION_HEAD.match(line) if line and line[0] not in " \t" else None
            if head and head.group(1) == m.group(1):
                continue  # the function's own head
            used.add(m.group(1))
    return used


def read_lists(path):
    """(seams, known gaps) of tools/hooks.txt: name -> why."""
    lists = {"seam": {}, "known": {}}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split(None, 2)
            if not words or words[0].startswith("#"):
                continue
            if len(words) < 3 or words[0] not in lists:
                raise ValueError("%s:%d: not \"seam NAME WHY\" or \"known NAME WHY\"" % (path, number))
            lists[words[0]][words[1]] = words[2].strip()
    return lists["seam"], lists["known"]


def main():
    args = sys.argv[1:]
    listing = "--list" in args
    args = [a for a in args if a != "--list"]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    if not os.path.isdir(os.path.join(root, "main")):
        print("check-hooks: %s has no main/ folder" % root, file=sys.stderr)
        return 2
    try:
        TEST_SEAMS, KNOWN_GAPS = read_lists(os.path.join(root, "tools", "hooks.txt"))
    except (OSError, ValueError) as e:
        print("check-hooks: %s" % e, file=sys.stderr)
        return 2
    sources = read_sources(root)
    hooks = [h for h in scan(sources, find_hooks(sources)) if h.called]
    if not hooks:
        print("check-hooks: no hooks found under %s" % root, file=sys.stderr)
        return 2
    used = functions_called(sources, {fn for h in hooks for _, _, fn in h.program_sets if fn})

    problems = []
    for h in sorted(hooks, key=lambda h: (h.name, h.rel)):
        live = [p for p in h.program_sets if p[2] is None or p[2] in used]
        if listing:
            how = ("installed at %s:%d%s" % (live[0][0], live[0][1], " in " + live[0][2] if live[0][2] else "")
                   if live else "starts as " + h.init if h.init not in NULL_START else
                   "a test seam" if h.name in TEST_SEAMS else "a known gap" if h.name in KNOWN_GAPS else
                   "never installed")
            print("%s: %s" % (h.where(), how))
        if h.name in TEST_SEAMS or h.name in KNOWN_GAPS:
            if live:
                problems.append("%s: listed as %s, but the program installs it at %s:%d" %
                                (h.where(), "a test seam" if h.name in TEST_SEAMS else "a known gap",
                                 live[0][0], live[0][1]))
        elif live or h.init not in NULL_START:
            pass
        elif h.program_sets:
            rel, number, fn = h.program_sets[0]
            problems.append("%s: installed only in %s (%s:%d), which the program never calls" %
                            (h.where(), fn, rel, number))
        elif h.test_set:
            problems.append("%s: starts null and only tests assign it (%s); install it at start-up" %
                            (h.where(), h.test_set))
        else:
            problems.append("%s: starts null and nothing assigns it; install it at start-up" % h.where())
    names = {h.name for h in hooks if h.init in NULL_START}
    for name in sorted((TEST_SEAMS.keys() | KNOWN_GAPS.keys()) - names):
        problems.append("%s: listed, but not a null-started hook the program calls" % name)

    for p in problems:
        print(p)
    if problems:
        print("check-hooks: %d problem(s) in %d hooks the program calls" % (len(problems), len(hooks)))
        return 1
    print("check-hooks: %d hooks the program calls, each installed by it or working as it starts "
          "(%d declared test seams, %d known gaps)" % (len(hooks), len(TEST_SEAMS), len(KNOWN_GAPS)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
