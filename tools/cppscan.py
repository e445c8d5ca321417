"""C++ sources read as text for the build's checks (tools/hookcheck.py,
tools/writecheck.py, tools/localecheck.py): the program's folders, which
paths are tests, comments and literals blanked with line breaks kept, and
the function that holds a line."""

import bisect
import re

PROGRAM_ROOTS = ("main", "assistant", "rawhost", "aeplugin")
IDENT = r"[A-Za-z_][A-Za-z0-9_]*"

# Raw strings, comments, string and character literals; a quote after a
# digit or letter is C++'s digit separator, not a character literal.
LEXEMES = re.compile(r'R"([^(\s"]{0,16})\((?:.|\n)*?\)\1"|//[^\n]*|/\*(?:.|\n)*?\*/|'
                     r'"(?:\\.|[^"\\\n])*"|(?<![0-9A-Za-z_])\'(?:\\.|[^\'\\\n])*\'')
# A column-0 line that opens a function: its name is group 1.
FUNCTION_HEAD = re.compile(r"^(?!(?:if|for|while|switch|return|else|do|namespace|class|struct)\b)"
                           r"[A-Za-z_~][^;=(]*?\b(" + IDENT + r")\s*\((?!\s*\*)")


def is_test_path(rel):
    parts = rel.split("/")
    return "tests" in parts or rel.startswith("main/testing/") or parts[0] == "fuzz"


def blank_comments(text, strings=False):
    """Comments (and with `strings` string and character literals too)
    become spaces; line breaks stay, so line numbers and offsets hold."""
    def blank(m):
        g = m.group(0)
        if not strings and not g.startswith(("//", "/*")):
            return g
        return "\n".join(" " * len(x) for x in g.split("\n"))
    return LEXEMES.sub(blank, text)


class ScannedText:
    """A source's blanked text with its lines, for offsets to line numbers
    and lines to the function that holds them."""

    def __init__(self, rel, text):
        self.rel = rel
        self.text = text
        self.lines = text.split("\n")
        self.starts = [0]
        for line in self.lines[:-1]:
            self.starts.append(self.starts[-1] + len(line) + 1)

    def line_of(self, offset):
        return bisect.bisect_right(self.starts, offset) - 1

    def enclosing_function(self, index):
        """The function whose body holds line `index`, or None at file scope
        (the nearest column-0 line before it opens a function, unless a
        column-0 `}` or `;` closed it first)."""
        for k in range(index, -1, -1):
            line = self.lines[k]
            if not line or line[0] in " \t#":
                continue
            if k < index and (line.startswith("}") or line.rstrip().endswith(";")):
                return None
            m = FUNCTION_HEAD.match(line)
            if m:
                return m.group(1)
            if k < index:
                return None
        return None
