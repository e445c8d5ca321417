"""File > Batch Processing from an empty user folder: a scene submitted for
tracking and solving is queued (its result bound for the output queue), and Start Batch Processing starts the batch
copy of the program, which asks nothing: its batch window is the only
window it shows. Closing that window while it scans asks first: Cancel (to
the window manager's close) keeps it scanning, OK (to Escape) stops it and
the batch copy ends."""

import os
import time

import shots
import steps
import qmacc
from qmacc import Failure, deadline_loop, find_in, run_tool, showing, texts_in

BATCH_TITLE = "Quillmere Batch Handling"
CLOSE_QUESTIONS = (
    "A batch job is running. Cancel it and close the batch window?",
    "Batch processing is waiting for jobs in the input queue. Stop it and close the batch window?",
)


def batch_pid(s):
    """The batch copy of the program: the main program's child."""
    for _ in deadline_loop(30, "the batch copy of the program to start"):
        out = run_tool(["ps", "-o", "pid=,comm=", "--ppid", str(s.proc.pid)], env=s.env).stdout
        for line in out.splitlines():
            pid, _, name = line.strip().partition(" ")
            if name.strip() == "quillmere":
                return int(pid)


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split()[2] != "Z"
    except OSError:
        return False


def titles_of(s, pid):
    """The titles of the visible windows of process `pid` that a person
    would see (GTK's helper windows and menus left out)."""
    out = run_tool(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=s.env).stdout
    titles = []
    for w in out.split():
        try:
            x, y, width, height = s.geometry(int(w))
        except (KeyError, ValueError):
            continue
        name = run_tool(["xdotool", "getwindowname", w], env=s.env).stdout.strip()
        if width > 16 and height > 16 and name not in ("quillmere", ""):
            titles.append(name)
    return titles


def batch_alert(s, seconds=30):
    """The question of the batch copy (an alert of any program named
    quillmere on the bus), with its text."""
    for _ in deadline_loop(seconds, "the batch window's question"):
        desktop = qmacc.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is None or app.name != "quillmere":
                continue
            hit = find_in(app, lambda a: a.getRoleName() == "alert")
            if hit is not None:
                return hit, " ".join(texts_in(hit))


def answer_batch_alert(s, button):
    alert, text = batch_alert(s)
    if not any(q in text for q in CLOSE_QUESTIONS):
        raise Failure("the batch window's question reads %r" % text)
    s.settle(0.3)
    hit = find_in(alert, lambda a: a.getRoleName() == "push button" and a.name == button)
    if hit is None:
        raise Failure("no %r in the batch window's question" % button)
    s.click_element(hit)
    for _ in deadline_loop(20, "the batch window's question to close"):
        if not showing(alert):
            break
    return text


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("File", "Batch Processing", "Submit for Tracking and Solving")
    # The first submission asks where results go: the output queue.
    steps.answer_alert(s, "Quillmere", "No")
    queued = os.path.join(s.user, "BatchIn", "shot_0001.qmf")
    for _ in deadline_loop(30, "the job in the batch input queue"):
        s.check_alive()
        if os.path.exists(queued) or os.path.exists(queued + ".running"):
            break
    s.menu("File", "Batch Processing", "Start Batch Processing")
    pid = batch_pid(s)
    window = s.wait_window(BATCH_TITLE, seconds=60)
    # A question would show before the batch window or beside it.
    s.settle(2)
    shown = titles_of(s, pid)
    if shown != [BATCH_TITLE]:
        raise Failure("the batch copy shows %r, not only its batch window" % shown)
    s.screenshot("batch-window")

    # The window manager's close asks; Cancel keeps it scanning.
    s.activate(window)
    s.key("alt+F4")
    asked = answer_batch_alert(s, "Cancel")
    s.settle(1)
    if not s.windows(BATCH_TITLE) or not alive(pid):
        raise Failure("the batch window closed although the question was answered Cancel (%r)" % asked)

    # Escape asks too; OK stops scanning, and the window closes by itself.
    s.activate(window)
    s.key("Escape")
    batch_alert(s)
    s.screenshot("close-question")
    answer_batch_alert(s, "OK")
    s.wait_no_window(BATCH_TITLE, seconds=60)
    for _ in deadline_loop(60, "the batch copy to end"):
        s.check_alive()
        if not alive(pid):
            break
    # The submission left the untitled scene unmodified: Quit asks nothing
    # more, or at most whether to save.
    s.menu("Quillmere", "Quit Quillmere")
    for _ in deadline_loop(30, "the program to end"):
        if not s.running():
            break
        try:
            question = find_in(s.application(seconds=5), lambda a: a.getRoleName() == "alert")
        except Failure:
            question = None
        if question is not None:
            s.press_button("No")
    if s.wait_exit(30) != 0:
        raise Failure("the program did not end cleanly")
