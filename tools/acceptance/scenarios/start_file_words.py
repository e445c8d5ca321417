"""Each argument is one word: a start file named `shot 12" -start
"evil.tms`, beside an evil.tms, runs as the script it is and evil.tms never
runs; a start file named `a" -v "b` starts the program to its main window
instead of printing the version."""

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
    steps.main_window(s)
    with open(s.out_path) as f:
        if "compiled" in f.read():
            raise Failure("the version was printed for a file named with -v")
    steps.quit_program(s)
