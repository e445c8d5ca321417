#!/usr/bin/env python3
"""Refuses a number or a name read or written by the process locale.

  tools/localecheck.py [--list] [SOURCE_ROOT]   (tools/check-locale runs it)

Numbers in files, scripts, the command connection and the assistant's
answers are read and written in the C form, and names, extensions and
keywords compare by ASCII letters, whatever locale the process has: through
core/base/localefree.h (CFormat, CVFormat, CPrint, CVPrint, CAtof, CStrtod,
CScan, CScanFile; AsciiLower, AsciiUpper, AsciiCaseCompare,
AsciiCaseCompareN, AsciiCaseFind). The check reads the program's sources
(the files git tracks or would add under main/, assistant/, rawhost/,
aeplugin/; not tests/ folders, main/testing, fuzz/ or the helper itself)
and fails on each of these that tools/locale.txt does not list:

  - strtod, strtof, strtold, atof, std::stod, std::stof, std::stold;
  - the scanf family (sscanf, fscanf, scanf, vsscanf, ...) with a floating
    conversion (%f %e %g %a, with any width or length), or a format that is
    not a string literal;
  - the printf family (printf, fprintf, sprintf, snprintf, vsnprintf,
    vfprintf, ..., and GLib's) with a floating conversion (with any flags,
    width, precision or length) or a format that is not a string literal
    (a literal is adjacent string literals and PRI/SCN macros);
  - std::to_string of a floating literal, of a cast to float or double, or
    of a name or member that this file or its own header declares float or
    double (read from the text: a call, an expression, or a member declared
    in another header is not seen);
  - std::locale::global, and a std::locale made from a name other than "C":
    streams follow the global C++ locale, which is the C one unless these
    change it, so streams' numbers need no imbue of their own;
  - tolower, toupper, towlower, towupper (with or without std::);
  - strcasecmp, strncasecmp, strcasestr, wcscasecmp, wcsncasecmp;
  - any of those refused whatever their arguments passed by name (as
    ::tolower to std::transform);
  - a number conversion (atoi, strtol and the other integer ones, CAtof,
    CStrtod, CScan) in a function that reads a control's text
    (GetDlgItemText, GetWindowText, GetDlgItemStr and its kin, CB_GETLBTEXT,
    LB_GETTEXT, WM_GETTEXT):
    what a person types is read by ReadTypedNumber (core/typednumber.h), as
    their locale writes numbers, and refused when it cannot be taken whole.

The character classes (isalpha, isspace, ...) are not refused, though
names are read with them: the program keeps the user's locale for them on
purpose (AdoptUserLocale), and the UTF-8 locales (German, French and
Turkish among them) answer as the C locale does for every byte; only an
8-bit locale would differ, past ASCII. Nor are strtol, atoi and the other
integer conversions: they read and write alike in every locale.

tools/locale.txt lists the exceptions, one a line:

  allow FILE FUNCTION WHY   FUNCTION is the function whose body holds the
                            call (the last line at column 0 before it that
                            opens one), "-" at file scope
  allow FOLDER/ * WHY       every call in a folder: a program of its own
                            that never sets a locale

A listed line that matches no call any more fails too, so the list holds
only what is true. --list prints every call found and what lets it pass.

The check reads text, not a parse (as tools/writecheck.py, whose reading
it shares): comments are blanked, a call spelt inside a string literal is
none, a call's arguments are read to its closing parenthesis over any
number of lines, and a macro's body counts as code. A format that chooses
between literals (`whole ? "%d" : "%.2f"`) is read as both. Types are not
known: a stream's `<<` of a number needs none (the global C++ locale is the
C one unless std::locale::global changes it), and std::to_string takes the
type its argument's name is declared with last before the call (else first
in the file's own header or after it).
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cppscan import PROGRAM_ROOTS, blank_comments, is_test_path  # noqa: E402
from writecheck import DECLARED, SOURCE_SUFFIXES, Source, arguments, command_line, sort_out, split_top  # noqa: E402

HELPER = ("main/core/base/localefree.h", "main/core/base/localefree.cpp")
SUFFIXES = SOURCE_SUFFIXES + (".cc", ".cxx", ".hpp")

# Calls refused whatever their arguments.
ALWAYS = {
    "strtod": "reads the number by the process locale; use CStrtod",
    "strtof": "reads the number by the process locale; use CStrtod",
    "strtold": "reads the number by the process locale; use CStrtod",
    "atof": "reads the number by the process locale; use CAtof",
    "stod": "reads the number by the process locale; use CStrtod",
    "stof": "reads the number by the process locale; use CStrtod",
    "stold": "reads the number by the process locale; use CStrtod",
    "tolower": "folds by the process locale (a Turkish 'I' is no 'i'); use AsciiLower",
    "toupper": "folds by the process locale (a Turkish 'i' is no 'I'); use AsciiUpper",
    "towlower": "folds by the process locale; use AsciiLower",
    "towupper": "folds by the process locale; use AsciiUpper",
    "strcasecmp": "compares by the process locale; use AsciiCaseCompare",
    "strncasecmp": "compares by the process locale; use AsciiCaseCompareN",
    "strcasestr": "compares by the process locale; fold both with AsciiLower",
    "wcscasecmp": "compares by the process locale; use AsciiCaseCompare",
    "wcsncasecmp": "compares by the process locale; use AsciiCaseCompareN",
}
# Format calls: name -> index of the format among the arguments.
SCANS = {"sscanf": 1, "fscanf": 1, "scanf": 0, "vsscanf": 1, "vfscanf": 1, "vscanf": 0,
         "swscanf": 1, "fwscanf": 1, "wscanf": 0}
PRINTS = {"printf": 0, "vprintf": 0, "wprintf": 0, "fprintf": 1, "vfprintf": 1, "fwprintf": 1,
          "dprintf": 1, "vdprintf": 1, "sprintf": 1, "vsprintf": 1, "asprintf": 1, "vasprintf": 1,
          "snprintf": 2, "vsnprintf": 2, "swprintf": 2, "vswprintf": 2,
          "g_strdup_printf": 0, "g_strdup_vprintf": 0, "g_printf": 0, "g_fprintf": 1, "g_sprintf": 1,
          "g_snprintf": 2, "g_vsnprintf": 2, "g_string_printf": 1, "g_string_append_printf": 1,
          "g_string_vprintf": 1, "g_string_append_vprintf": 1, "g_markup_printf_escaped": 0}

NAMES = sorted(set(ALWAYS) | set(SCANS) | set(PRINTS) | {"to_string"}, key=len, reverse=True)
# A call by its plain or std:: name; a member (x.atof, Foo::atof) is none.
CALL = re.compile(r"(?<![\w.>:])(?:::|std::)?(" + "|".join(NAMES) + r")\s*\(")
# A function passed by name, as to std::transform.
REFERENCE = re.compile(r"(?<![\w.>:])(?:::|std::)?(" + "|".join(sorted(ALWAYS, key=len, reverse=True)) +
                       r")\b(?!\s*\()")
# What reads a control's text, and the number conversions that must not
# read it.
CONTROL_TEXT = re.compile(r"\b(?:GetDlgItemText|GetWindowText|GetDlgItemStr|GetListItemStr|GetComboItemStr|CB_GETLBTEXT|"
                          r"LB_GETTEXT|WM_GETTEXT)\b")
NUMBER_READ = re.compile(r"(?<![\w.>:])(?:::|std::)?(atoi|atol|atoll|strtol|strtoll|strtoul|strtoull|stoi|stol|stoll|"
                         r"CAtof|CStrtod|CScan)\s*\(")
LOCALE = re.compile(r"\bstd::locale::global\s*\(|\bstd::locale\s*(?:\w+\s*)?[({]\s*(?!\"C\"\s*[)}])(?=[^)}\s])")
PRINT_SPEC = re.compile(r"%(?:\d+\$)?[-+ #0']*(?:\*(?:\d+\$)?|\d+)?(?:\.(?:\*(?:\d+\$)?|\d*))?"
                        r"(?:hh|h|ll|l|L|q|j|z|Z|t)?(.)")
SCAN_SPEC = re.compile(r"%(?:\d+\$)?\*?'?\d*(?:hh|h|ll|l|L|q|j|z|t|m)?(\[\^?\]?[^\]]*\]|.)")
FLOATING = set("fFeEgGaA")
LITERAL_PART = re.compile(r'\s*(?:(?:u8|u|U|L)?"((?:\\.|[^"\\\n])*)"|(PRI|SCN)\w+)')
FLOAT_LITERAL = re.compile(r"[-+]?(?:\d+\.\d*|\.\d+|\d+(?=[eE]))(?:[eE][-+]?\d+)?[fFlL]?")
FLOAT_CAST = re.compile(r"^(?:static_cast\s*<\s*(?:long\s+)?(?:double|float)\s*>|\(\s*(?:long\s+)?(?:double|float)\s*\)|"
                        r"(?:double|float)\s*\()")
IDENT_TYPE = r"[A-Za-z_][\w:]*(?:<[^<>;]*>)?"


def ternary(text, code):
    """(then, else) of a top-level `c ? a : b` as (text, code) pairs, or
    None."""
    depth, asked, start = 0, 0, None
    for i, c in enumerate(code):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif depth == 0 and c == "?":
            asked += 1
            if start is None:
                start = i + 1
        elif depth == 0 and c == ":" and asked and code[i - 1:i + 1] != "::" and code[i:i + 2] != "::":
            asked -= 1
            if asked == 0:
                return (text[start:i], code[start:i]), (text[i + 1:], code[i + 1:])
    return None


def literal_formats(text, code):
    """The texts a format can be when it is made of string literals (PRI and
    SCN macros as an integer conversion), a choice between such (`c ? "a" :
    "b"`) included, or None."""
    while code.strip().startswith("(") and code.strip().endswith(")") and \
            len(split_top(code.strip()[1:-1], code.strip()[1:-1])) == 1:
        lead = len(code) - len(code.lstrip()) + 1
        tail = len(code.rstrip()) - 1
        text, code = text[lead:tail], code[lead:tail]
    branches = ternary(text, code)
    if branches:
        a, b = literal_formats(*branches[0]), literal_formats(*branches[1])
        return a + b if a is not None and b is not None else None
    one = literal_format(text)
    return [one] if one is not None else None


def literal_format(arg):
    at, text = 0, []
    arg = arg.strip()
    while at < len(arg):
        m = LITERAL_PART.match(arg, at)
        if not m:
            return None
        text.append(m.group(1) if m.group(1) is not None else "d")
        at = m.end()
        while at < len(arg) and arg[at].isspace():
            at += 1
    return "".join(text) if text else None


def floating_conversion(fmt, spec):
    for m in spec.finditer(fmt.replace("%%", "")):
        if m.group(1) in FLOATING:
            return m.group(0)
    return None


def refusal(name, text, code, floating):
    """Why a call reads or writes by the process locale, or None; `floating`
    tells whether a name is of floating type where the call is."""
    if name in ALWAYS:
        return ALWAYS[name]
    parts = split_top(text, code)
    if name == "to_string":
        arg = parts[0][0].strip()
        member = re.fullmatch(r"(?:[A-Za-z_]\w*(?:\[\w*\])?\s*(?:\.|->)\s*)*([A-Za-z_]\w*)", arg)
        if FLOAT_LITERAL.fullmatch(arg) or FLOAT_CAST.match(arg) or (member and floating(member.group(1))):
            return "writes a floating value by the process locale; use CFormat"
        return None
    index, spec, helper = ((SCANS[name], SCAN_SPEC, "CScanFile" if "f" in name[:-4] else "CScan")
                           if name in SCANS else
                           (PRINTS[name], PRINT_SPEC, "CFormat, CVFormat, CPrint or CVPrint"))
    if len(parts) <= index:
        return None
    formats = literal_formats(*parts[index])
    if formats is None:
        return "a format that is not a string literal may hold a floating conversion; use %s" % helper
    for fmt in formats:
        conversion = floating_conversion(fmt, spec)
        if conversion:
            return '"%s" %s by the process locale; use %s' % (
                conversion, "reads" if name in SCANS else "writes", helper)
    return None


def tracked(root):
    """The program's source files under root, relative to it: those git
    tracks or would add, or every file when root is no work tree."""
    try:
        out = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard", "--"] +
                             list(PROGRAM_ROOTS), cwd=root, capture_output=True, check=True).stdout
        names = sorted(set(n for n in out.decode("utf-8", "replace").split("\0") if n))
    except (OSError, subprocess.CalledProcessError):
        names = []
        for top in PROGRAM_ROOTS:
            for folder, dirs, files in os.walk(os.path.join(root, top)):
                names += [os.path.relpath(os.path.join(folder, f), root) for f in files]
        names.sort()
    return [n for n in names if n.endswith(SUFFIXES) and not is_test_path(n) and n not in HELPER and
            os.path.isfile(os.path.join(root, n))]


def own_header(root, rel):
    """The code of the header beside a source of the same name, or ""."""
    stem, suffix = os.path.splitext(rel)
    path = os.path.join(root, stem + ".h")
    if suffix == ".h" or not os.path.isfile(path):
        return ""
    with open(path, encoding="utf-8", errors="replace") as f:
        return blank_comments(f.read(), strings=True)


def find_calls(root):
    """[(file, line, function, what, why)] of every refused call, one a line."""
    found = []
    for rel in tracked(root):
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            s = Source(rel, f.read())
        seen = set()

        header = None

        def floating(name, before):
            """Whether `name` is of floating type at an offset: by its last
            declaration before it in this file, else by the first in the
            file's own header or after it (a member declared in its class)."""
            nonlocal header
            declared = re.compile(r"\b(" + IDENT_TYPE + r")\s*[&*]?\s+(?:const\s+)?(?:\w+\s*(?:=[^,;(){}]*)?,\s*)*" +
                                  re.escape(name) + r"\s*(?=[=;,)\[{:])")
            last = None
            for m in declared.finditer(s.code[:before]):
                last = m.group(1)
            if last is None:
                if header is None:
                    header = own_header(root, rel)
                m = declared.search(header) or declared.search(s.code, before)
                last = m and m.group(1)
            return last in ("double", "float")

        def add(offset, what, why):
            index = s.line_of(offset)
            line = s.lines[index]
            before = line[:offset - s.starts[index]]
            if s.code[offset] == " " or line.lstrip().startswith("#include") or (index, what) in seen:
                return
            if DECLARED.search(before) and not re.search(r"\breturn\s*$", before):
                return  # the name's own declaration or head
            seen.add((index, what))
            function = "-" if line.startswith("#") else s.enclosing_function(index)
            found.append((rel, index + 1, function, what, why))
        for m in CALL.finditer(s.text):
            code = arguments(s.code, m.end() - 1)
            why = refusal(m.group(1), s.text[m.end():m.end() + len(code)], code,
                          lambda name, at=m.start(): floating(name, at))
            if why:
                add(m.start(), m.group(1), why)
        for m in REFERENCE.finditer(s.text):
            add(m.start(), m.group(1), "passed as a function: " + ALWAYS[m.group(1)])
        # A number read in a function that reads a control's text: what a
        # person typed, which only ReadTypedNumber reads as their locale
        # writes it.
        reading = {s.enclosing_function(s.line_of(m.start())) for m in CONTROL_TEXT.finditer(s.code)}
        reading.discard("-")
        for m in NUMBER_READ.finditer(s.code):
            if s.enclosing_function(s.line_of(m.start())) in reading:
                add(m.start(), m.group(1), "reads a number from a control's text, which a person types as their "
                                           "locale writes numbers; use ReadTypedNumber (core/typednumber.h)")
        for m in LOCALE.finditer(s.text):
            if "global" in m.group(0):
                add(m.start(), "std::locale::global", "sets the locale every new stream takes; streams keep the C one")
            else:
                add(m.start(), "std::locale(name)", "makes a locale by name for a stream; streams keep the C one")
    return found


def read_list(path):
    """[(file, function, why, line number)] of tools/locale.txt."""
    listed = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split(None, 3)
            if not words or words[0].startswith("#"):
                continue
            if len(words) < 4 or words[0] != "allow" or (words[1].endswith("/") != (words[2] == "*")):
                raise ValueError('%s:%d: not "allow FILE FUNCTION WHY" or "allow FOLDER/ * WHY"' % (path, number))
            listed.append((words[1], words[2], words[3].strip(), number))
    return listed


def entry_for(listed, rel, function):
    for entry in listed:
        place, name = entry[0], entry[1]
        if (place == rel and name == function) or (place.endswith("/") and rel.startswith(place)):
            return entry
    return None


def main():
    given = command_line("check-locale", "locale.txt", read_list)
    if not given:
        return 2
    listing, root, listed = given
    calls = find_calls(root)

    def lookup(rel, function):
        entry = entry_for(listed, rel, function)
        return (entry[3], "allow: " + entry[2]) if entry else None
    problems, used = sort_out([c[:4] + (": %s, or list it in tools/locale.txt with why" % c[4],) for c in calls],
                              lookup, listing)
    for place, name, _, number in listed:
        if number not in used:
            problems.append("tools/locale.txt:%d: allow %s %s: listed, but no such call is there" %
                            (number, place, name))
    for p in problems:
        print(p)
    if problems:
        print("check-locale: %d problem(s) in %d calls" % (len(problems), len(calls)))
        return 1
    print("check-locale: %d calls, each a declared exception" % len(calls))
    return 0


if __name__ == "__main__":
    sys.exit(main())
