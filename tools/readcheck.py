#!/usr/bin/env python3
"""Refuses a loop over a read that takes a failed read for the end of the file.

  tools/readcheck.py [--list] [SOURCE_ROOT]   (tools/check-reads runs it)

A read that fails (EIO from a failing disk, a share that drops) ends a
stream's reads just as its end does: fgets, fgetc and fread answer as at
the end, read(2) answers -1 where a loop ending on `n <= 0` sees an end,
ReadBoundedLine answers LineRead::kError, a std::getline loop simply stops.
A reader that loops until its reads stop and then takes what it has read as
the whole file imports half a file without a word. The check reads the
programs' sources (main/, assistant/, rawhost/, aeplugin/; not tests/
folders, main/testing or fuzz/) and fails on each read called in a loop
(in its head or its body) whose function does not look at the read's
failure:

  fread fgets fgetc getc getc_unlocked getline getdelim fscanf   ferror( (or
                                                  ferror_unlocked()
  read pread pread64 readv ReadFd                 a test `< 0`, `== -1`
                                                  or errno (a retry after
                                                  EINTR is none)
  ReadBoundedLine                                 LineRead::kError
  std::getline, istreambuf_iterator               .bad()

unless tools/reads.txt lists the function:

  allow FILE FUNCTION WHY   a sound exception (a pipe whose end is all that
                            is asked of it, a read whose failure the loop
                            answers another way)
  known FILE FUNCTION WHY   a reader still to be moved onto a checked read
                            (the list only shrinks)

FUNCTION is the function whose body holds the read (the last line at
column 0 before it that opens one), or "-" at file scope. A listed line
with no such read left there fails too. --list prints every read in a loop
found and what lets it pass.

The check reads text, not a parse: comments and literals are blanked
first; a loop is a `for`, `while` or `do` with its head and its braced body
(or its one statement). A loop that calls a function of the same file that
reads (a one-line reader) loops over that read, and the failure may be
looked at in either function; a helper of another file is not followed.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cppscan import FUNCTION_HEAD, IDENT  # noqa: E402
from writecheck import command_line, read_list, read_sources, sort_out  # noqa: E402

STREAM_READS = ("fread", "fgets", "fgetc", "getc", "getc_unlocked", "getline", "getdelim", "fscanf")
FD_READS = ("read", "pread", "pread64", "readv", "ReadFd")
# name -> (what a function must hold to look at the failure, how it is said)
CHECKS = {}
for _name in STREAM_READS:
    CHECKS[_name] = (re.compile(r"\bferror(?:_unlocked)?\s*\("), "ferror")
for _name in FD_READS:
    CHECKS[_name] = (re.compile(r"(?<![<>=!])<\s*0\b|==\s*-1\b|\berrno\b"), "a test of < 0 or errno")
CHECKS["ReadBoundedLine"] = (re.compile(r"\bLineRead::kError\b"), "LineRead::kError")
CHECKS["std::getline"] = (re.compile(r"\.\s*bad\s*\(\s*\)"), ".bad()")
CHECKS["istreambuf_iterator"] = CHECKS["std::getline"]

# A call of a read: not a member (x.read, p->read), nor qualified otherwise
# than by std:: or ::.
READ_CALL = re.compile(r"(?<![\w.>:])(::|std::)?(" + "|".join(STREAM_READS + FD_READS + ("ReadBoundedLine",)) +
                       r")\s*\(|\b(?:std::)?istreambuf_iterator\s*<")
EINTR_RETRY = re.compile(r"<\s*0\s*&&\s*errno\s*==\s*EINTR|\berrno\s*[!=]=\s*EINTR\b")
LOOP = re.compile(r"(?<![\w.>:])(for|while)\s*\(|(?<![\w.>:])do\s*\{")


def matching(text, start, open_c, close_c, limit=200000):
    """The offset just past the bracket that closes the one at `start`."""
    depth = 0
    for i in range(start, min(len(text), start + limit)):
        c = text[i]
        if c == open_c:
            depth += 1
        elif c == close_c:
            depth -= 1
            if depth == 0:
                return i + 1
    return min(len(text), start + limit)


def loop_spans(code):
    """[(start, end)] of every loop's head and body in `code`."""
    spans = []
    for m in LOOP.finditer(code):
        if m.group(1):  # for (...) / while (...)
            head_end = matching(code, m.end() - 1, "(", ")")
            rest = code[head_end:]
            stripped = len(rest) - len(rest.lstrip())
            at = head_end + stripped
            if at < len(code) and code[at] == "{":
                end = matching(code, at, "{", "}")
            elif at < len(code) and code[at] == ";":
                end = at + 1  # a do-while's tail, or an empty body: the head is the loop
            else:
                semi = code.find(";", at)
                end = len(code) if semi < 0 else semi + 1
            spans.append((m.start(), end))
        else:  # do { ... } while (...);
            body_end = matching(code, m.end() - 1, "{", "}")
            semi = code.find(";", body_end)
            spans.append((m.start(), len(code) if semi < 0 else semi + 1))
    return spans


def function_text(source, index):
    """The code of the function holding line `index` (literals blanked):
    from its head to the next column-0 `}`."""
    code_lines = source.code.split("\n")
    start = None
    for k in range(index, -1, -1):
        line = source.lines[k]
        if not line or line[0] in " \t#":
            continue
        if k < index and line.startswith("}"):
            break
        if FUNCTION_HEAD.match(line):
            start = k
            break
    if start is None:
        return ""
    end = len(source.lines)
    for k in range(index + 1, len(source.lines)):
        if source.lines[k].startswith("}"):
            end = k + 1
            break
    return "\n".join(code_lines[start:end])


def fd_result_check(code, m):
    """What must look at a read(2)'s failure: the variable its result goes
    to (`n = read(...)`) tested below 0, against -1 or as >= 0 (handed on
    whole); a read whose result goes to no variable, a test of errno."""
    line_start = code.rfind("\n", 0, m.start()) + 1
    assigned = re.search(r"\b(" + IDENT + r")\s*=\s*(?:::|std::)?$", code[line_start:m.start()])
    if not assigned:
        return re.compile(r"\berrno\b")
    var = re.escape(assigned.group(1))
    return re.compile(r"\b%s\s*(?:<\s*0\b|==\s*-1\b|!=\s*-1\b|>=\s*0\b)|\b(?:return|=)\s*%s\s*;" % (var, var))


def is_head(s, m, index):
    """Whether the name at match `m` on line `index` is its own declaration
    or head, not a call."""
    before = s.lines[index][:m.start() - s.starts[index]]
    return bool(re.search(r"(?:[\w>]|\*|&)\s+$", before)) and not re.search(r"\b(?:return|else|do)\s*$", before)


def reading_helpers(s):
    """{function name: (read name, its body)} of the file's own functions
    that call a read outside any loop of theirs: a loop that calls one loops
    over a read as surely as one that calls the read."""
    helpers = {}
    for m in READ_CALL.finditer(s.code):
        index = s.line_of(m.start())
        function = s.enclosing_function(index)
        if not function or function == "-" or is_head(s, m, index):
            continue
        name = read_name(m)
        helpers.setdefault(function, (name, function_text(s, index)))
    return helpers


def read_name(m):
    name = m.group(2) or "istreambuf_iterator"
    return "std::getline" if name == "getline" and m.group(1) == "std::" else name


def find_reads(sources):
    """[(file, line, function, what, refusal)] of every read in a loop whose
    function does not look at its failure, and [(file, line, function, what,
    None)] of those that do (for --list). A call in a loop of one of the
    file's own functions that reads counts as its read (`Helper -> fgets`),
    looked at in either function."""
    unchecked, checked = [], []
    for s in sources:
        spans = loop_spans(s.code)
        if not spans:
            continue
        helpers = reading_helpers(s)
        calls = [(m, read_name(m), None) for m in READ_CALL.finditer(s.code)]
        if helpers:
            helper_call = re.compile(r"(?<![\w.>:])(" + "|".join(map(re.escape, sorted(helpers))) + r")\s*\(")
            calls += [(m, helpers[m.group(1)][0], m.group(1)) for m in helper_call.finditer(s.code)]
        seen = set()
        for m, name, helper in calls:
            if not any(a <= m.start() < b for a, b in spans):
                continue
            index = s.line_of(m.start())
            if (index, name, helper) in seen or is_head(s, m, index):
                continue
            seen.add((index, name, helper))
            function = s.enclosing_function(index) or "-"
            if helper == function:
                continue  # a recursive call
            pattern, how = CHECKS[name]
            body = function_text(s, index) + ("\n" + helpers[helper][1] if helper else "")
            # A retry after EINTR looks at errno and < 0 but takes every
            # other failure for the end.
            body = EINTR_RETRY.sub(" ", body)
            row = (s.rel, index + 1, function, "%s -> %s" % (helper, name) if helper else name)
            if name in FD_READS and not helper:
                pattern = fd_result_check(s.code, m)
            if pattern.search(body):
                checked.append(row + (None,))
            else:
                unchecked.append(row + (" in a loop takes a failed read for the end: look at %s after it, or "
                                        "list it in tools/reads.txt with why" % how,))
    return unchecked, checked


def main():
    given = command_line("check-reads", "reads.txt", read_list)
    if not given:
        return 2
    listing, root, listed = given
    unchecked, checked = find_reads(read_sources(root))

    def lookup(rel, function):
        entry = listed.get((rel, function))
        return ((rel, function), "%s: %s" % entry[:2]) if entry else None
    problems, used = sort_out(unchecked, lookup, listing)
    if listing:
        for rel, number, function, what, _ in sorted(checked):
            print("%s:%d: %s: %s: checked" % (rel, number, function, what))
    for key in sorted(listed.keys() - used):
        kind, _, number = listed[key]
        problems.append("tools/reads.txt:%d: %s %s %s: listed, but no unchecked read in a loop is there" %
                        (number, kind, key[0], key[1]))
    for p in problems:
        print(p)
    known = sum(1 for k in used if listed[k][0] == "known")
    total = len(unchecked) + len(checked)
    if problems:
        print("check-reads: %d problem(s) in %d reads in loops" % (len(problems), total))
        return 1
    print("check-reads: %d reads in loops, each checked or a declared exception (%d places still to move onto "
          "a checked read)" % (total, known))
    return 0


if __name__ == "__main__":
    sys.exit(main())
