#!/usr/bin/env python3
"""Checks the floors of the main program (tools/floors.txt).

  tools/floorcheck.py [SOURCE_ROOT [BUILD_DIR]]   (tools/check-floors runs it)

Fails when a source file of the main program includes a file of a higher
floor, naming the file, the include and both floors. Tests (tests/ folders
and the shared test support in main/testing) may include anything; so may
the fuzz targets, which are programs of their own.

Given a build folder it also reads what is linked, which includes do not
show (a declaration written out by hand, a member defined in another
folder): every library built from the main program's sources holds the
files of one floor only, declares no link to a library of a higher floor
(CMake's file API), and refers to no symbol that only libraries of higher
floors define. The libraries and their sources come
from the build's compile_commands.json, the symbols from nm.

A `known` line of the table names an upward reach (an include or a link
from one file into another) that is still there and still to go; the check
fails on any other, and, given a build folder, on a known one that has gone.

The assistant (assistant/) is a program of its own that shares a few of the
main program's libraries: a `reach` line names, for a folder of it, the
libraries of the main program its files may include and link (with what
those link in turn). Given a build folder, each of its files may include
only headers of those libraries, and each of its libraries (tests aside)
may link and refer to no other library of the main program.
"""

import collections
import glob
import itertools
import json
import os
import re
import shlex
import subprocess
import sys


def fail_usage(text):
    print("check-floors: " + text, file=sys.stderr)
    sys.exit(2)


class Floors:
    """The floor table: which floor a path below main/ is on, by its
    folder."""

    def __init__(self, path):
        self.path = path
        self.rank = {}
        self.owner = {}
        self.known = {}        # (file, file it reaches) -> still seen
        self.reach = {}        # assistant folder -> libraries of the main program it may reach
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                words = line.split()
                if not words or words[0].startswith("#"):
                    continue
                if words[0] == "known" and len(words) == 3:
                    self.known[(words[1], words[2])] = False
                    continue
                if words[0] == "reach" and len(words) >= 3 and words[1].endswith("/"):
                    self.reach[words[1]] = set(words[2:])
                    continue
                if words[0] != "floor" or len(words) < 3:
                    fail_usage("%s:%d: not a floor line: %s" % (path, number, line.strip()))
                self.rank.setdefault(words[1], len(self.rank) + 1)
                for entry in words[2:]:
                    # Each folder lies on one floor: a file on another
                    # floor than its folder's moves to a folder of its own.
                    if not entry.endswith("/"):
                        fail_usage("%s:%d: a floor names folders (ending in /), not %s"
                                   % (path, number, entry))
                    self.owner[entry] = words[1]
        if not self.rank:
            fail_usage("no floors in " + path)
        # Longest entries first, so the first match is the longest one.
        self.entries = sorted(self.owner, key=len, reverse=True)

    def of(self, path):
        """The floor of a path below main/, or None."""
        for entry in self.entries:
            if path.startswith(entry):
                return self.owner[entry]
        return None

    def reaches(self, path):
        """The libraries a path below the source root (assistant/...) may
        reach, by its longest matching reach line; None when none matches."""
        best = None
        for folder in self.reach:
            if path.startswith(folder) and (best is None or len(folder) > len(best)):
                best = folder
        return None if best is None else self.reach[best]

    def above(self, a, b):
        return self.rank[a] > self.rank[b]

    def is_known(self, here, there):
        """Whether an upward reach from here to there (paths below main/) is
        a known one still to go; a FILE ending in "." stands for the file's
        header and source both."""
        for (a, b) in self.known:
            if here.startswith(a) and there.startswith(b):
                self.known[(a, b)] = True
                return True
        return False


def tidy(path):
    """"a/b/../c" as "a/c", so an include that climbs out of its folder is
    checked like any other."""
    out = []
    for w in path.split("/"):
        if w in (".", ""):
            continue
        if w == ".." and out and out[-1] != "..":
            out.pop()
            continue
        out.append(w)
    return "/".join(out)


def is_test(path):
    """Whether a path below main/ is test code, which may reach anything."""
    return "/tests/" in "/" + path or path.startswith("testing/")


# "file" or <file>: main/ is on the include path, so either spelling reaches it.
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]*)"|<([^>]*)>)')


def includes_of(path):
    """Each include of a file: the spelt path, and whether it is quoted."""
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = INCLUDE.match(line)
            if m:
                yield (m.group(1), True) if m.group(1) is not None else (m.group(2), False)


def source_folders(root, floors):
    """main/ and the folders beside it that a floor names as "../NAME/" (the
    programs of their own, such as the camera-raw helpers)."""
    beside = sorted({e.split("/")[1] for e in floors.entries if e.startswith("../")})
    return [os.path.join(root, "main")] + [os.path.join(root, b) for b in beside]


def check_includes(root, floors, problems):
    sources = []
    walks = [os.walk(top) for top in source_folders(root, floors)]
    for folder, dirs, files in itertools.chain(*walks):
        dirs.sort()
        for name in sorted(files):
            if name.endswith((".h", ".cpp", ".inc")):
                rel = os.path.relpath(os.path.join(folder, name), os.path.join(root, "main"))
                if not is_test(rel):
                    sources.append(rel)
    have = set(sources)
    for src in sources:
        folder = os.path.dirname(src)
        for spelt, quoted in includes_of(os.path.join(root, "main", src)):
            inc = tidy(spelt)
            near = tidy(folder + "/" + spelt) if folder and quoted else inc
            if inc not in have and near in have:   # beside the file
                inc = near
            if inc not in have and "../" + inc in have:   # a folder beside main/
                inc = "../" + inc
            if inc not in have:                    # generated or outside
                continue
            here, there = floors.of(src), floors.of(inc)
            if here is None or there is None:
                problems.append("main/%s: not on any floor (add it to %s)"
                                % (src if here is None else inc, floors.path))
                continue
            if floors.above(there, here):
                if floors.is_known(src, inc):
                    continue
                problems.append('main/%s: includes "%s" (floor %s) from floor %s'
                                % (src, inc, there, here))


class Library:
    def __init__(self, archive):
        self.archive = archive
        self.members = {}      # object file name in the archive -> source below main/
        self.floor = None


def object_of(entry):
    if "output" in entry:
        return entry["output"]
    words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
    return words[words.index("-o") + 1] if "-o" in words else None


def libraries(root, build, floors, problems):
    """The build's static libraries of the main program, each with its
    sources and its floor."""
    try:
        with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
            entries = json.load(f)
    except (OSError, ValueError) as e:
        fail_usage("cannot read the build's compile_commands.json: %s" % e)
    main = os.path.join(os.path.realpath(root), "main") + os.sep
    tops = [os.path.realpath(t) + os.sep for t in source_folders(root, floors)]
    libs = {}
    for entry in entries:
        obj = object_of(entry)
        source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if obj is None or not any(source.startswith(t) for t in tops):
            continue
        m = re.match(r"(.*?)/?CMakeFiles/([^/]+)\.dir/", obj)
        if not m:
            continue
        archive = os.path.join(entry["directory"], m.group(1), "lib%s.a" % m.group(2))
        rel = os.path.relpath(source, main)
        if is_test(rel) or not os.path.exists(archive):
            continue              # test support, object libraries, programs
        lib = libs.setdefault(archive, Library(archive))
        lib.members[os.path.basename(obj)] = rel
    for lib in libs.values():
        byfloor = collections.defaultdict(list)
        for rel in sorted(lib.members.values()):
            floor = floors.of(rel)
            if floor is None:
                problems.append("main/%s: not on any floor (add it to %s)" % (rel, floors.path))
                continue
            byfloor[floor].append(rel)
        if not byfloor:
            continue
        lib.floor = max(byfloor, key=lambda k: floors.rank[k])
        if len(byfloor) > 1:
            lower = ["main/%s (%s)" % (rel, floor) for floor in sorted(byfloor, key=floors.rank.get)
                     if floor != lib.floor for rel in byfloor[floor]]
            problems.append("%s: a library of floor %s holds files of lower floors: %s"
                            % (shown(build, lib.archive), lib.floor, ", ".join(lower)))
    return [lib for lib in libs.values() if lib.floor]


def read_codemodel(build):
    """CMake's file API reply: {target id: its details}, and the source
    root. None when the build was configured before it asked."""
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    indexes = sorted(glob.glob(os.path.join(reply, "index-*.json")))
    if not indexes:
        return None, None
    try:
        with open(indexes[-1], encoding="utf-8") as f:
            index = json.load(f)
        model = index["reply"]["codemodel-v2"]["jsonFile"]
        with open(os.path.join(reply, model), encoding="utf-8") as f:
            codemodel = json.load(f)
        targets = codemodel["configurations"][0]["targets"]
        details = {}
        for t in targets:
            with open(os.path.join(reply, t["jsonFile"]), encoding="utf-8") as f:
                details[t["id"]] = json.load(f)
    except (OSError, ValueError, KeyError, IndexError) as e:
        fail_usage("cannot read CMake's reply in %s: %s" % (reply, e))
    return details, codemodel.get("paths", {}).get("source")


def check_declared_links(build, libs, floors, problems):
    """The links each library declares (CMake's file API reply, which the
    build asks for): none to a library of a higher floor. A build configured
    before it asked has no reply yet; it is checked from the next configure."""
    details, _ = read_codemodel(build)
    if details is None:
        return
    byarchive = {os.path.realpath(lib.archive): lib for lib in libs}
    library = {}
    for key, d in details.items():
        for artifact in d.get("artifacts", []):
            lib = byarchive.get(os.path.realpath(os.path.join(build, artifact["path"])))
            if lib:
                library[key] = lib
    # The reply names every library a library depends on, through others as
    # well: one line for each library that reaches higher floors.
    for key, lib in sorted(library.items(), key=lambda kv: kv[1].archive):
        higher = [library[dep["id"]] for dep in details[key].get("dependencies", [])
                  if dep["id"] in library and floors.above(library[dep["id"]].floor, lib.floor)]
        if higher:
            higher.sort(key=lambda o: (floors.rank[o.floor], o.archive))
            problems.append("%s: links, directly or through others, libraries of higher floors than its %s: %s"
                            % (shown(build, lib.archive), lib.floor,
                               ", ".join("%s (%s)" % (shown(build, o.archive), o.floor) for o in higher)))


def shown(build, path):
    return os.path.relpath(path, build)


DEFINED = set("TDBRVWGSiu")


def check_links(root, build, floors, problems):
    libs = libraries(root, build, floors, problems)
    if not libs:
        return
    check_declared_links(build, libs, floors, problems)
    defined = collections.defaultdict(list)       # symbol -> libraries
    needed = []                                   # (library, member, symbol)
    source = {}                                   # (library, symbol) -> defining source
    out = subprocess.run(["nm", "-A", "--no-sort"] + [lib.archive for lib in libs],
                         capture_output=True, text=True, check=False)
    if out.returncode != 0:
        fail_usage("nm failed: " + out.stderr.strip())
    byarchive = {lib.archive: lib for lib in libs}
    for line in out.stdout.splitlines():
        # "lib.a:member.o:0000000000000000 T symbol" or "lib.a:member.o:   U symbol"
        head, _, rest = line.partition(".a:")
        member, _, rest = rest.partition(":")
        parts = rest.split()
        if len(parts) < 2:
            continue
        kind, symbol = parts[-2], parts[-1]
        lib = byarchive.get(head + ".a")
        if lib is None:
            continue
        if kind == "U":
            needed.append((lib, member, symbol))
        elif kind in DEFINED:
            defined[symbol].append(lib)
            source.setdefault((lib.archive, symbol), lib.members.get(member, member))
    upward = collections.OrderedDict()   # (library, member, owner) -> symbols
    for lib, member, symbol in needed:
        owners = defined.get(symbol)
        if not owners or lib in owners:
            continue                  # outside the program, or its own
        lowest = min(owners, key=lambda o: floors.rank[o.floor])
        if floors.above(lowest.floor, lib.floor):
            if floors.is_known(lib.members.get(member, member), source[(lowest.archive, symbol)]):
                continue
            upward.setdefault((lib, member, lowest), set()).add(symbol)
    for (lib, member, owner), symbols in upward.items():
        first = sorted(symbols)[0]
        more = " and %d more" % (len(symbols) - 1) if len(symbols) > 1 else ""
        problems.append("main/%s: refers to %s%s, defined on floor %s (%s), from floor %s (%s)"
                        % (lib.members.get(member, member), demangle(first), more, owner.floor,
                           shown(build, owner.archive), lib.floor, shown(build, lib.archive)))


def demangle(symbol):
    try:
        out = subprocess.run(["c++filt", symbol], capture_output=True, text=True, check=False)
        return out.stdout.strip() or symbol
    except OSError:
        return symbol


# Linked into every program of ours (cmake/qm.cmake, qm_link_program).
EVERY_PROGRAM = {"qm_alloc", "qm_buildinfo"}


class Target:
    def __init__(self, d, source_root):
        self.name = d["name"]
        self.type = d.get("type", "")
        self.deps = [dep["id"] for dep in d.get("dependencies", [])]
        self.sources = []
        for src in d.get("sources", []):
            path = src["path"]
            if os.path.isabs(path):
                path = os.path.relpath(path, source_root)
            self.sources.append(path.replace(os.sep, "/"))
        self.archives = [a["path"] for a in d.get("artifacts", [])]


def assistant_includes(root, rel):
    """The includes of a file below the source root, each as the path below
    the root it resolves to (the root and main/ are on the include path),
    or None when it is outside the tree."""
    folder = os.path.dirname(rel)
    for spelt, quoted in includes_of(os.path.join(root, rel)):
        candidates = []
        if quoted:
            candidates.append(tidy(folder + "/" + spelt))
        candidates += [tidy(spelt), tidy("main/" + spelt)]
        yield spelt, next((c for c in candidates if os.path.isfile(os.path.join(root, c))), None)


def check_assistant(root, build, floors, problems):
    """The assistant's files include, and its libraries link and refer to,
    only the libraries of the main program that their reach lines name."""
    if not floors.reach:
        return
    details, source_root = read_codemodel(build)
    if details is None:
        return
    targets = {key: Target(d, source_root or root) for key, d in details.items()}
    byname = {t.name: t for t in targets.values()}
    # The main program's libraries (generated sources of the build aside),
    # and which hold each of its files.
    program = {t.name for t in targets.values()
               if t.type in ("STATIC_LIBRARY", "OBJECT_LIBRARY")
               and any(src.startswith("main/") for src in t.sources)
               and not any(src.startswith("assistant/") for src in t.sources)}
    holders = collections.defaultdict(set)
    for name in program:
        for src in byname[name].sources:
            holders[src].add(name)

    # Includes and symbols reach only the named libraries; links also what
    # those link in turn.
    def closure(libs):
        out = set(EVERY_PROGRAM)
        for name in libs:
            out.add(name)
            if name in byname:
                out.update(targets[d].name for d in byname[name].deps if d in targets)
        return out

    for folder, dirs, files in os.walk(os.path.join(root, "assistant")):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".inc")):
                continue
            rel = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            if is_test(rel):
                continue
            allowed = floors.reaches(rel)
            if allowed is None:
                problems.append("%s: no reach line of %s covers it" % (rel, floors.path))
                continue
            allowed = allowed | EVERY_PROGRAM
            for spelt, target in assistant_includes(root, rel):
                if target is None or not target.startswith("main/"):
                    continue
                owners = holders.get(target, set())
                if not owners:
                    problems.append('%s: includes "%s", which no library of the main program holds'
                                    % (rel, spelt))
                elif not owners & allowed:
                    problems.append('%s: includes "%s" (%s), which it may not reach'
                                    % (rel, spelt, ", ".join(sorted(owners))))
    # The assistant's libraries and programs: each may reach what all its
    # files may.
    mine = {}
    for t in sorted(targets.values(), key=lambda t: t.name):
        if not t.sources or not all(src.startswith("assistant/") for src in t.sources):
            continue
        if any(is_test(src) for src in t.sources):
            continue
        reach = [floors.reaches(src) for src in t.sources]
        if any(r is None for r in reach):
            continue
        named = set.intersection(*[set(r) for r in reach]) | EVERY_PROGRAM
        mine[t.name] = (t, named)
        linkable = closure(named)
        wrong = sorted(targets[d].name for d in t.deps if d in targets
                       and targets[d].name in program and targets[d].name not in linkable)
        if wrong:
            problems.append("%s: links, directly or through others, %s, which it may not reach"
                            % (t.name, ", ".join(wrong)))
    check_assistant_symbols(build, byname, program, mine, problems)


def check_assistant_symbols(build, byname, program, mine, problems):
    """A symbol an assistant library needs may not come only from libraries
    of the main program it may not reach (a declaration written by hand
    shows in no include)."""
    archives = {}
    for name in list(program) + list(mine):
        t = byname[name]
        for a in t.archives:
            path = os.path.join(build, a)
            if path.endswith(".a") and os.path.exists(path):
                archives[path] = name
    if not any(n in mine for n in archives.values()):
        return
    out = subprocess.run(["nm", "-A", "--no-sort"] + sorted(archives), capture_output=True, text=True,
                         check=False)
    if out.returncode != 0:
        fail_usage("nm failed: " + out.stderr.strip())
    defined = collections.defaultdict(set)
    needed = collections.defaultdict(set)     # library -> symbols
    for line in out.stdout.splitlines():
        head, _, rest = line.partition(".a:")
        parts = rest.partition(":")[2].split()
        if len(parts) < 2 or head + ".a" not in archives:
            continue
        owner = archives[head + ".a"]
        if parts[-2] == "U":
            needed[owner].add(parts[-1])
        elif parts[-2] in DEFINED:
            defined[parts[-1]].add(owner)
    for name, (t, allowed) in sorted(mine.items()):
        bad = collections.defaultdict(list)
        for symbol in needed.get(name, ()):
            owners = defined.get(symbol, set())
            if owners and not owners & (allowed | set(mine)):
                bad[min(owners)].append(symbol)
        for owner, symbols in sorted(bad.items()):
            first = sorted(symbols)[0]
            more = " and %d more" % (len(symbols) - 1) if len(symbols) > 1 else ""
            problems.append("%s: refers to %s%s, defined in %s, which it may not reach"
                            % (name, demangle(first), more, owner))


def main(argv):
    if len(argv) > 3:
        fail_usage("usage: floorcheck.py [SOURCE_ROOT [BUILD_DIR]]")
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(argv[0])), "..")
    floors = Floors(os.path.join(root, "tools", "floors.txt"))
    floors.path = "tools/floors.txt"
    problems = []
    check_includes(root, floors, problems)
    if len(argv) > 2:
        check_links(root, argv[2], floors, problems)
        check_assistant(root, argv[2], floors, problems)
        # Only a full check can tell that a known reach has gone.
        for (a, b), seen in sorted(floors.known.items()):
            if not seen:
                problems.append("%s %s: a known upward reach that is gone; take it out of %s"
                                % (a, b, floors.path))
    for p in problems:
        print(p)
    if problems:
        print("check-floors: %d problem(s)" % len(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
