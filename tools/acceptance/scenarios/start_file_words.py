"""Each argument is one word: a start file named `shot 12" -start
"evil.tms`, beside an evil.tms, runs as the script it is and evil.tms never
runs; a start file named `a" -v "b` starts the program to its main window
instead of printing the version. "--" ends the options: `-- -v` starts the
program, no version printed, and `-- -start evil.tms` runs nothing; nor does
`quillmere *` in a folder holding files named "-start" and "evil.tms": the
other name is said as not opened and the script as not run."""

import glob
import json
import os

import steps
from qmacc import Failure

SCRIPT = """//TAMSELT Start Words
w = Scene.WriteJSON("%s", ["ran": "%s"])
"""


def run(s):
    folder = os.path.join(s.work, "words")
    os.makedirs(folder)
    named = 'shot 12" -start "evil.tms'
    marks = {}
    for name, mark in ((named, "named"), ("evil.tms", "evil")):
        marks[mark] = os.path.join(s.work, mark + ".json")
        with open(os.path.join(folder, name), "w") as f:
            f.write(SCRIPT % (marks[mark], mark))
    s.start("./" + named, cwd=folder)
    steps.answer_terms(s)
    steps.answer_language(s)
    steps.main_window(s)
    steps.wait_until(s, lambda: os.path.exists(marks["named"]), 30, "the start file run as its script")
    with open(marks["named"]) as f:
        if json.load(f) != {"ran": "named"}:
            raise Failure("the start script wrote %r" % f.read())
    if os.path.exists(marks["evil"]):
        raise Failure("evil.tms, named inside the start file's name, ran")
    steps.quit_program(s)

    s.start(os.path.join(folder, 'a" -v "b'))
    steps.main_window_past_unopened(s)
    with open(s.out_path) as f:
        if "compiled" in f.read():
            raise Failure("the version was printed for a file named with -v")
    steps.quit_program(s)

    globbed = os.path.join(s.work, "globbed")
    os.makedirs(globbed)
    marks["glob"] = os.path.join(s.work, "glob.json")
    with open(os.path.join(globbed, "-start"), "w") as f:
        f.write("not a script\n")
    with open(os.path.join(globbed, "evil.tms"), "w") as f:
        f.write(SCRIPT % (marks["glob"], "glob"))
    star = sorted(os.path.basename(p) for p in glob.glob(os.path.join(globbed, "*")))
    for words, what in ((["--", "-v"], "-- -v"), (["--", "-start", "evil.tms"], "-- -start evil.tms"),
                        (star, "quillmere *")):
        s.start(*words, cwd=globbed)
        steps.main_window_past_unopened(s)
        s.settle(2.0)
        with open(s.out_path) as f:
            if "compiled" in f.read():
                raise Failure("%s printed the version" % what)
        if os.path.exists(marks["glob"]):
            raise Failure("%s ran evil.tms" % what)
        if words != ["--", "-v"]:
            with open(s.err_path) as f:
                err = f.read()
            if '"evil.tms" was not run' not in err:
                raise Failure("%s did not say evil.tms was not run: %r" % (what, err[-2000:]))
        steps.quit_program(s)
