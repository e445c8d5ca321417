#!/usr/bin/env python3
"""Refuses a write-open of a file that may exist outside the one replacing path.

  tools/writecheck.py [--list] [SOURCE_ROOT]   (tools/check-writes runs it)

Every file the program writes over goes through core/base/replacing.h
(ReplacingFile, SaveFileReplacing, OpenReplacing): the new contents go to a
temporary beside the file and are renamed over it only when whole, so a full
disk or a kill leaves the old file. A direct write-open of a name instead
(open with O_WRONLY, O_RDWR, O_CREAT, O_TRUNC or O_APPEND; fopen, TIFFOpen
with "w", "a" or "+"; CreateRegularFile; an ofstream or fstream; an OpenEXR
output file; avio_open for writing; creat) cuts the old file first. The
check reads the program's sources (main/, assistant/, rawhost/, aeplugin/;
not tests/ folders, main/testing or fuzz/) and fails on each such open
that tools/writes.txt does not list for its file and function:

  allow FILE FUNCTION WHY   a sound exception: a new file only, a log written
                            as it goes, the replacing path itself ...
  known FILE FUNCTION WHY   a writer still to be moved onto the path (the
                            list only shrinks)

FUNCTION is the function whose body holds the open (the last line at
column 0 before it that opens one), or "-" at file scope, in a class body
or in a macro. A listed line with no write-open left there fails too, so
the list holds only what is true. An open with O_EXCL, or fopen's "x",
makes a new file only and passes, unless the function removes a file
before it (unlink, remove: the old file goes first); so do mkstemp's.
open()'s flags are read wherever they come from: a named constant, a
variable (every assignment and |= of it in the file) or a macro; flags the
file does not give (a parameter, a call's result) count as a write-open.
--list prints every write-open found and what lets it pass.

The check reads text, not a parse: comments are blanked first (string
literals stay, as fopen's mode is one, but a call spelt inside one is
none); a call's arguments are read to its closing parenthesis.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cppscan import FUNCTION_HEAD, PROGRAM_ROOTS, ScannedText, blank_comments, is_test_path  # noqa: E402

SOURCE_SUFFIXES = (".cpp", ".h", ".inc", ".mm", ".c")

# Calls whose arguments decide: name -> how.
CALL = re.compile(r"(?<![\w.>:])(?:::|std::)?(fopen|fopen64|freopen|TIFFOpen|open|open64|openat|OpenRegularFd|"
                  r"CreateRegularFile|creat|avio_open|avio_open2|CreateFile)\s*\(")
# Constructs that always write.
ALWAYS = re.compile(r"\b(?:std::)?(?:basic_)?(ofstream|fstream)\b|\bImf::\w*OutputFile\b|"
                    r"\bios(?:_base)?::(?:out|app|trunc)\b")
WRITE_FLAGS = re.compile(r"\bO_(?:WRONLY|RDWR|CREAT|TRUNC|APPEND)\b")
NEW_ONLY_FLAGS = re.compile(r"\bO_(?:EXCL|TMPFILE)\b")
STRING = re.compile(r'"((?:\\.|[^"\\\n])*)"')


def arguments(text, start):
    """The text between the parenthesis at `start` and its match."""
    depth = 0
    for i in range(start, min(len(text), start + 4000)):
        c = text[i]
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                return text[start + 1:i]
    return text[start + 1:start + 4000]


def split_top(text, code=None, stops=","):
    """`text` cut at its top-level characters of `stops`, as [(text, code)].
    `code` (the text itself when not given) is the same text with string
    literals blanked, so that a comma inside a literal cuts nothing."""
    code = text if code is None else code
    parts, depth, at = [], 0, 0
    for i, c in enumerate(code):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c in stops and depth == 0:
            parts.append((text[at:i], code[at:i]))
            at = i + 1
    parts.append((text[at:], code[at:]))
    return parts


def mode_writes(mode):
    """fopen's mode text: whether it opens for writing over what is there."""
    m = STRING.fullmatch(mode.strip())
    if not m:
        return "a mode that is not a literal"
    flags = m.group(1)
    if "x" in flags:
        return None
    if any(c in flags for c in "wa+"):
        return '"%s"' % flags
    return None


# Words in a flags expression that are no flags of their own.
NOT_FLAGS = {"static_cast", "int", "unsigned", "long", "const", "constexpr", "mode_t", "true", "false",
             "nullptr", "sizeof"}
IDENT_RE = re.compile(r"\b[A-Za-z_]\w*\b")
REMOVES = re.compile(r"(?<![\w.>:])(?:::|std::)?(?:unlink|unlinkat|remove)\s*\(")


def flag_values(code, name):
    """The texts `name` is given in the source `code`: its #define, and
    each `name = ...;` and `name |= ...;` (declarations included)."""
    values = []
    for m in re.finditer(r"^\s*#\s*define\s+%s\b(?!\()((?:.*\\\n)*.*)$" % re.escape(name), code, re.M):
        values.append(m.group(1).replace("\\\n", " "))
    for m in re.finditer(r"(?<![\w.>:])%s\s*(?:\|=|=(?!=))\s*([^;{}]*);" % re.escape(name), code):
        values.append(m.group(1))
    return values


def resolve_flags(code, text, depth=0, seen=None):
    """(the O_ flags `text` holds once every name in it is read from the
    file, [names the file gives no value for])."""
    seen = set() if seen is None else seen
    text = STRING.sub(" ", re.sub(r"'(?:\\.|[^'\\\n])*'", " ", text))
    flags, unknown = set(WRITE_FLAGS.findall(text)) | set(NEW_ONLY_FLAGS.findall(text)), []
    for word in IDENT_RE.findall(re.sub(r"\bO_\w+|\b0[xX]?[0-9a-fA-F]*\b|\b\d+\b", " ", text)):
        if word in NOT_FLAGS or word in seen or word.startswith(("S_I", "AT_")):
            continue
        seen.add(word)
        values = flag_values(code, word) if depth < 8 else []
        if not values:
            unknown.append(word)
        for v in values:
            more, still = resolve_flags(code, v, depth + 1, seen)
            flags |= more
            unknown += still
    return flags, unknown


# Where open()'s flags are among a call's arguments.
FLAGS_AT = {"open": 1, "open64": 1, "openat": 2, "OpenRegularFd": 2}


def write_open(name, args, code="", before=""):
    """Why a call opens a name for writing, or None. `code` is the file's
    source with comments blanked, for the names its flags use; `before` is
    the function's text before the call."""
    parts = [p.strip() for p, _ in split_top(args)]
    if name in ("fopen", "fopen64", "TIFFOpen"):
        return mode_writes(parts[1]) if len(parts) > 1 else None
    if name == "freopen":
        return mode_writes(parts[1]) if len(parts) > 1 else None
    if name in FLAGS_AT:
        at = FLAGS_AT[name]
        if len(parts) <= at:
            return None  # the reading default
        flags, unknown = resolve_flags(code, parts[at])
        writes = sorted(f for f in flags if WRITE_FLAGS.fullmatch(f))
        new_only = any(NEW_ONLY_FLAGS.fullmatch(f) for f in flags)
        order = ["O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"]
        writes.sort(key=order.index)
        if writes and not new_only:
            return " | ".join(writes)
        if unknown:
            return "flags %s not known here" % " ".join(sorted(set(unknown)))
        if writes and REMOVES.search(before):
            return " | ".join(writes) + " | O_EXCL after a removal"
        return None
    if name == "CreateRegularFile":
        return "writes the name anew"
    if name == "creat":
        return "O_CREAT | O_TRUNC"
    if name in ("avio_open", "avio_open2"):
        return "AVIO_FLAG_WRITE" if "AVIO_FLAG_WRITE" in args else None
    if name == "CreateFile":
        return "GENERIC_WRITE" if "GENERIC_WRITE" in args else None
    return None


class Source(ScannedText):
    def __init__(self, rel, text):
        super().__init__(rel, blank_comments(text))
        self.code = blank_comments(text, strings=True)  # where a call can be

    def enclosing_function(self, index):
        """The function that holds line `index`, or "-" at file scope."""
        if self.in_macro(index):
            return "-"
        return super().enclosing_function(index) or "-"

    def in_macro(self, index):
        """Whether line `index` is part of a #define."""
        k = index
        while k > 0 and self.lines[k - 1].rstrip().endswith("\\"):
            k -= 1
        return self.lines[k].lstrip().startswith("#") and re.match(r"\s*#\s*define\b", self.lines[k]) is not None

    def function_text_before(self, offset):
        """The text from the head of the function holding `offset` to it."""
        index = self.line_of(offset)
        for k in range(index, -1, -1):
            line = self.lines[k]
            if line and line[0] not in " \t#" and (k == index or not line.startswith("}")):
                if FUNCTION_HEAD.match(line):
                    return self.code[self.starts[k]:offset]
        return ""


def read_sources(root):
    sources = []
    for top in PROGRAM_ROOTS:
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                rel = os.path.relpath(os.path.join(folder, name), root)
                if not name.endswith(SOURCE_SUFFIXES) or is_test_path(rel):
                    continue
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    sources.append(Source(rel, f.read()))
    return sources


# What stands before a function's own name in its declaration or head.
DECLARED = re.compile(r"(?:[\w>]|\*|&)\s+$|(?:\*|&)$")


def find_opens(sources):
    """[(file, line, function, what)] of every write-open of a name, one a
    line."""
    found, seen = [], set()
    for s in sources:
        def add(offset, what):
            index = s.line_of(offset)
            line = s.lines[index]
            before = line[:offset - s.starts[index]]
            directive = line.lstrip().startswith("#") and not s.in_macro(index)
            if s.code[offset] == " " or directive or (s.rel, index) in seen:
                return
            if DECLARED.search(before) and not re.search(r"\breturn\s*$", before):
                return  # the name's own declaration or head
            seen.add((s.rel, index))
            found.append((s.rel, index + 1, s.enclosing_function(index), what))
        for m in CALL.finditer(s.text):
            why = write_open(m.group(1), arguments(s.text, m.end() - 1), s.text, s.function_text_before(m.start()))
            if why:
                add(m.start(), "%s(... %s)" % (m.group(1), why))
        for m in ALWAYS.finditer(s.text):
            add(m.start(), m.group(0))
    return found


def read_list(path):
    """{(file, function): (kind, why, line number)} of tools/writes.txt."""
    listed = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split(None, 3)
            if not words or words[0].startswith("#"):
                continue
            if len(words) < 4 or words[0] not in ("allow", "known"):
                raise ValueError('%s:%d: not "allow FILE FUNCTION WHY" or "known FILE FUNCTION WHY"' %
                                 (path, number))
            listed[(words[1], words[2])] = (words[0], words[3].strip(), number)
    return listed


def command_line(check, list_name, read):
    """(whether --list is given, SOURCE_ROOT, its tools/`list_name` as
    `read` reads it) of a check's command line, or None once said why not."""
    args = sys.argv[1:]
    listing = "--list" in args
    args = [a for a in args if a != "--list"]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    if not os.path.isdir(os.path.join(root, "main")):
        print("%s: %s has no main/ folder" % (check, root), file=sys.stderr)
        return None
    try:
        return listing, root, read(os.path.join(root, "tools", list_name))
    except (OSError, ValueError) as e:
        print("%s: %s" % (check, e), file=sys.stderr)
        return None


def sort_out(found, lookup, listing):
    """([problem], {list key used}) of the calls found, each (file, line,
    function, what, refusal): a call that lookup(file, function) gives no
    (list key, what lets it pass) for is a problem, said with its refusal.
    With `listing` every call is printed with what lets it pass."""
    problems, used = [], set()
    for rel, number, function, what, refusal in sorted(found):
        key, shown = lookup(rel, function) or (None, "NOT LISTED")
        if key is not None:
            used.add(key)
        if listing:
            print("%s:%d: %s: %s: %s" % (rel, number, function, what, shown))
        if key is None:
            problems.append("%s:%d: %s: %s%s" % (rel, number, function, what, refusal))
    return problems, used


def check_listed(check, list_name, find, refusal, unused, what, passed):
    """A check whose exceptions are named by file and function in
    tools/LIST_NAME: every find not listed is refused with `refusal`, every
    listed line with nothing left there is said (`unused`); the last line
    counts the finds (`what` on failure, `passed` when all is well)."""
    given = command_line(check, list_name, read_list)
    if not given:
        return 2
    listing, root, listed = given
    found = find(read_sources(root))

    def lookup(rel, function):
        entry = listed.get((rel, function))
        return ((rel, function), "%s: %s" % entry[:2]) if entry else None
    problems, used = sort_out([f + (refusal,) for f in found], lookup, listing)
    for key in sorted(listed.keys() - used):
        kind, _, number = listed[key]
        problems.append("tools/%s:%d: %s %s %s: listed, but %s" % (list_name, number, kind, key[0], key[1], unused))
    for p in problems:
        print(p)
    if problems:
        print("%s: %d problem(s) in %d %s" % (check, len(problems), len(found), what))
        return 1
    print("%s: %d %s" % (check, len(found), passed))
    return 0


def main():
    given = command_line("check-writes", "writes.txt", read_list)
    if not given:
        return 2
    listing, root, listed = given
    opens = find_opens(read_sources(root))
    refusal = (" writes over a file in place; write it through core/base/replacing.h (ReplacingFile, "
               "SaveFileReplacing, OpenReplacing) or list it in tools/writes.txt with why")

    def lookup(rel, function):
        entry = listed.get((rel, function))
        return ((rel, function), "%s: %s" % entry[:2]) if entry else None
    problems, used = sort_out([o + (refusal,) for o in opens], lookup, listing)
    for key in sorted(listed.keys() - used):
        kind, _, number = listed[key]
        problems.append("tools/writes.txt:%d: %s %s %s: listed, but no write-open is there" %
                        (number, kind, key[0], key[1]))
    for p in problems:
        print(p)
    known = sum(1 for k in used if listed[k][0] == "known")
    if problems:
        print("check-writes: %d problem(s) in %d write-opens" % (len(problems), len(opens)))
        return 1
    print("check-writes: %d write-opens, each a declared exception (%d places still to move onto the "
          "replacing path)" % (len(opens), known))
    return 0


if __name__ == "__main__":
    sys.exit(main())
