#!/usr/bin/env python3
"""Refuses random bytes drawn anywhere but the one function.

  tools/randomcheck.py [--list] [SOURCE_ROOT]   (tools/check-random runs it)

Every random byte of the programs comes through FillRandomBytes
(core/base/randombytes.h): it takes them from /dev/urandom where a sandbox
refuses the getrandom call, tries an interrupted call again a bounded
number of times, and says when none can be had. A call of its own instead
spun for good on a refused getrandom (the window froze, SIGTERM went
unanswered) or threw. The check reads the program's sources (main/,
assistant/, rawhost/, aeplugin/; not tests/ folders, main/testing or
fuzz/) and fails on each draw that tools/random.txt does not list for its
file and function:

  getrandom, getentropy, arc4random, arc4random_buf, RAND_bytes and
  std::random_device; a name of "/dev/urandom" or "/dev/random".

  allow FILE FUNCTION WHY   a sound exception

FUNCTION is the function whose body holds the draw, as tools/check-writes
finds it. A listed line with no draw left there fails too.
core/base/randombytes.cpp, the one function, is always let through. --list
prints every draw found and what lets it pass.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from writecheck import check_listed  # noqa: E402

GUARDED = "main/core/base/randombytes.cpp"
CALL = re.compile(r"(?<![\w.>])(?:::|std::)?(getrandom|getentropy|arc4random|arc4random_buf|RAND_bytes)\s*\(|"
                  r"\bstd::random_device\b")
DEVICE = re.compile(r'"/dev/u?random"')


def find_draws(sources):
    """[(file, line, function, what)] of every draw, one a line."""
    found, seen = [], set()
    for s in sources:
        if s.rel == GUARDED:
            continue
        hits = [(m.start(), (m.group(1) or "std::random_device") + ("(...)" if m.group(1) else ""))
                for m in CALL.finditer(s.code)]
        hits += [(m.start(), "a name of %s" % m.group(0)) for m in DEVICE.finditer(s.text)]
        for offset, what in hits:
            index = s.line_of(offset)
            if (s.rel, index) in seen:
                continue
            seen.add((s.rel, index))
            found.append((s.rel, index + 1, s.enclosing_function(index), what))
    return found


def main():
    return check_listed(
        "check-random", "random.txt", find_draws,
        ": random bytes come through FillRandomBytes (core/base/randombytes.h), which falls back to "
        "/dev/urandom where the call is refused and says when none can be had; use it, or list this "
        "in tools/random.txt with why",
        "no draw of random bytes is there", "draws of random bytes",
        "draws of random bytes outside FillRandomBytes, each a declared exception")

if __name__ == "__main__":
    sys.exit(main())
