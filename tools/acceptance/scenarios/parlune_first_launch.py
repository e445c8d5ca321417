"""The staged assistant started on its own with an empty user folder, then
"launch quillmere" typed: the main program starts at its first start, whose
licence question stays up longer than any retries of the link. The chat
window does not float over it meanwhile; "halt" and a second "launch
quillmere" start no second main program; once the questions are answered
the assistant links (a sentence typed to it switches the main program's panel) and its window
floats again."""

import os
import signal
import time

import listenerclient as observer
import steps
from qmacc import Failure, run_tool
from scenarios.parlune_chat import start_assistant

# Longer than the second and the 3.75 s of retries that used to give up.
QUESTION_SECONDS = 6
# How long the link and the first sentence it carries may take.
LINK_SECONDS = 60


def main_programs(path, parent):
    """The pids and arguments of the running main programs started from
    that executable by the parent process (other scenarios' programs may
    run from the same stage)."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % name, "rb") as f:
                args = [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().split(") ", 1)[1].split()
        except (OSError, IndexError):
            continue
        if args and fields[0] != "Z" and int(fields[1]) == parent and os.path.realpath(args[0]) == path:
            found.append((int(name), args[1:]))
    return found


def floats(s, window):
    """Whether the window manager keeps the window above the others."""
    state = run_tool(["xprop", "-id", str(window), "_NET_WM_STATE"], env=s.env).stdout
    return "_NET_WM_STATE_ABOVE" in state


def say(s, chat, text, assistant):
    """Types a line to the assistant, whichever program the session looks
    at (its accessibility bus names the program it waits for)."""
    kept = s.program
    s.program, s.app = assistant, None
    steps.type_into_chat(s, chat, text, select_all=True)
    s.key("Return")
    s.program, s.app = kept, None


def run(s):
    main_path = os.path.realpath(s.program)
    assistant, chat = start_assistant(s)
    started = []
    try:
        say(s, chat, "launch quillmere", assistant)
        steps.wait_until(s, lambda: started.extend(main_programs(main_path, s.proc.pid)) or started, 30,
                         "the main program started by the assistant")
        pid, args = started[0]
        # The main program's own windows from here on.
        s.program, s.app = main_path, None
        s.find_named("alert", steps.TERMS, seconds=30)
        time.sleep(QUESTION_SECONDS)
        s.screenshot("licence-question")
        if floats(s, chat):
            raise Failure("the chat window floats over the main program's first-start questions")
        # The user gives up waiting and asks again.
        say(s, chat, "halt", assistant)
        s.settle(1.0)
        say(s, chat, "launch quillmere", assistant)
        s.settle(2.0)
        running = main_programs(main_path, s.proc.pid)
        if len(running) != 1:
            raise Failure("%d main programs run after a halt and a second launch" % len(running))
        if floats(s, chat):
            raise Failure("the chat window floats over the first-start questions after the second launch")
        steps.answer_terms(s)
        steps.answer_language(s)
        steps.main_window(s)
        if "-pin" in args:
            raise Failure("the PIN is on the command line of the main program the assistant launched: %r" % args)
        port, pin = int(args[args.index("-l") + 1]), observer.arguments(pid).handed_pin
        watcher = observer.Observer(port, pin, seconds=LINK_SECONDS)
        try:
            # Linked: a typed sentence drives the main program.
            say(s, chat, "switch to panel 4", assistant)
            panels = []
            # Each question may wait as long as the whole bound: on a loaded
            # machine the main program can answer its listener late, and a
            # late answer is still an answer.
            try:
                steps.wait_until(s, lambda: panels.append(watcher.ask("CURPANEL", seconds=LINK_SECONDS)) or
                                 panels[-1] == "4", LINK_SECONDS, "the assistant driving the main program it launched")
            except Failure:
                s.screenshot("not-linked")
                raise Failure("the assistant did not link: CURPANEL answers %r" % panels[-1:])
        finally:
            watcher.close()
        if not floats(s, chat):
            raise Failure("the chat window does not float again once linked")
        s.screenshot("linked")
        running = main_programs(main_path, s.proc.pid)
        if len(running) != 1:
            raise Failure("%d main programs run" % len(running))
    finally:
        for pid, _ in started:
            observer.end(pid)
