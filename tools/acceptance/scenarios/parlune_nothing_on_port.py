"""The assistant started by hand with nothing on its port (`sh -c 'parlune
-port P -pin pw & sleep 2'`, as a user's script starts it) runs on after the
script has ended, shows its chat window and says there why it is not linked:
nothing listens on that port. The program started on the port afterwards
is linked by "launch quillmere" (no second one is started) and watched from
then on: the assistant ends once it has ended. The assistant once watched
the script, and ended with it before any window, its output saying only
"Connect failed with error: 111"."""

import os
import subprocess

import listenerclient
import steps
from qmacc import Failure, deadline_loop
from scenarios.no_then_escape import held_port
from scenarios.parlune_chat import CHAT
from scenarios.parlune_first_launch import main_programs
from scenarios.parlune_hand_linked import running
from scenarios.parlune_launch import staged_copy
from scenarios.parlune_vocabulary import say

PIN = "NothingThere"


def conversation(s, chat, name, holding):
    """The chat's lines, copied once they hold `holding`."""
    copy = os.path.join(s.files, name + ".txt")
    say(s, chat, "copy conversation `%s`" % copy)

    def copied():
        return os.path.exists(copy) and holding in open(copy, encoding="utf-8", errors="replace").read()

    try:
        steps.wait_until(s, copied, 30, "the copied conversation")
    except Failure:
        text = open(copy, encoding="utf-8", errors="replace").read() if os.path.exists(copy) else "(none)"
        raise Failure("the conversation does not say %r: %s" % (holding, text))


def run(s):
    held = held_port()
    port = held.getsockname()[1]
    app, program = staged_copy(s)
    parlune = os.path.join(app, "Parlune.app", "Contents", "MacOS", "parlune")
    pid_file = os.path.join(s.work, "parlune.pid")
    starter = subprocess.Popen(["sh", "-c", '"$0" -port %d -pin %s & echo $! > "$1"; sleep 2' % (port, PIN),
                                parlune, pid_file], env=s.env, cwd=s.work,
                               stdout=open(os.path.join(s.outdir, "parlune.out"), "w"), stderr=subprocess.STDOUT)
    try:
        starter.wait(timeout=30)
    except subprocess.TimeoutExpired:
        starter.kill()
        raise Failure("the script that started the assistant did not end")
    with open(pid_file) as f:
        pid = int(f.read())
    try:
        chat = s.wait_window(CHAT, seconds=30)
        if not running(pid):
            raise Failure("the hand-started assistant ended with the script that started it")
        s.screenshot("nothing-on-port")
        # Out of the way of the program's first-start questions: it floats.
        s.run_xdotool("windowmove", "--sync", str(chat), "0", "600")
        # Typed into once a program answers on the accessibility bus: the
        # run's steps wait for it between keys.
        s.program = program
        steps.first_start(s, "-port", str(port), "-pin", PIN)
        conversation(s, chat, "unlinked", "The link to Quillmere failed: nothing listens on port %d." % port)
        if not running(pid):
            raise Failure("the hand-started assistant ended before it was linked")
        say(s, chat, "launch quillmere")
        conversation(s, chat, "linked", "You [Command 2]: launch quillmere")
        if main_programs(os.path.realpath(program), pid):
            raise Failure("the assistant started a second program beside the one on its port")
        if not running(pid):
            raise Failure("the assistant ended on linking")
        # Unlinked, it would run on: nothing else tells it of the end.
        steps.quit_program(s)
        for _ in deadline_loop(30, "the assistant to end after the program it linked to"):
            if not running(pid):
                break
    finally:
        listenerclient.end(pid)
