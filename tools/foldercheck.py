#!/usr/bin/env python3
"""Refuses a folder the programs make other than through MakeFolder.

  tools/foldercheck.py [--list] [SOURCE_ROOT]   (tools/check-folders runs it)

Every folder the programs make goes through MakeFolder or MakeFolderPath
(core/base/userfolderenv.h): in the user, logs and caches folders, and on
the way to them, it is made 0700 whatever the umask, so that a first start
under umask 000 leaves nothing another user may write; elsewhere it gets
what the umask gives. A direct mkdir, mkdirat or std::filesystem
create_directory/create_directories makes it with a mode of its own. The
check reads the program's sources (main/, assistant/, rawhost/, aeplugin/;
not tests/ folders, main/testing or fuzz/) and fails on each such call that
tools/folders.txt does not list for its file and function:

  allow FILE FUNCTION WHY   a sound exception (a private mode of its own, a
                            folder beside a user's export)

FUNCTION is the function whose body holds the call, as tools/check-writes
finds it. A listed line with no such call left there fails too. --list
prints every call found and what lets it pass.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from writecheck import check_listed  # noqa: E402

CALL = re.compile(r"(?<![\w.>])(?:::|std::|fs::|std::filesystem::|filesystem::)?"
                  r"(mkdir|mkdirat|create_directory|create_directories)\s*\(")


def find_calls(sources):
    found, seen = [], set()
    for s in sources:
        for m in CALL.finditer(s.code):
            index = s.line_of(m.start())
            if (s.rel, index) not in seen:
                seen.add((s.rel, index))
                found.append((s.rel, index + 1, s.enclosing_function(index), "%s(...)" % m.group(1)))
    return found


def main():
    return check_listed(
        "check-folders", "folders.txt", find_calls,
        ": a folder made with a mode of its own is another user's to write under umask 000; make it "
        "with MakeFolder or MakeFolderPath (core/base/userfolderenv.h) or list it in tools/folders.txt "
        "with why",
        "no folder is made there", "folders made",
        "folders made directly, each a declared exception; every other goes through MakeFolder")

if __name__ == "__main__":
    sys.exit(main())
