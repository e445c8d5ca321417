"""A client's lock holds the ways in that a modal window holds, as a user
meets them. The time bar's right-click menu is opened, then a plain client
sends LOCK (and, the second time, LOCK BEGIN 0 DELETETRACKER1, an open
change as the assistant's delete makes); the user clicks "Set shot start
at click" in the menu still open: the program goes on, the frame stays
the client's, the status line says who holds the program, and after the
lock the scene is as the client left it (the title unmarked after the
read-only lock). Another program's drop of a scene file (an XDND drag
source of its own, through the window manager) under a lock is refused:
the source is told the drop did not land, the scene file stays the one
open; without the lock the same drop opens the dropped scene. Last, under a
lock whose owner sends nothing more (a stopped client), with the time
bar's right-click menu open, Control+Q quits: the menu closes, the lock
ends and the program ends as Quit ends it."""

import os
import shutil
import subprocess

import sessionends
import steps
from listenerclient import Observer
from qmacc import Failure, deadline_loop, extents, find_in, showing
from scenarios.no_then_escape import held_port

PIN = "LockHoldsDrop"
CHOICE = "Set shot start at click"
HELD_WORD = "Another program is working in Quillmere"
LOCKS = (("LOCK ISLOCKEDBYME", "UNLOCK ISLOCKEDBYME"),
         ("LOCK BEGIN 0 DELETETRACKER1 ISLOCKEDBYME", "CANCEL UNLOCK ISLOCKEDBYME"))


def drop_tool(s):
    """The drag source beside the staged program's build."""
    tool = os.path.join(os.path.dirname(steps.staged_folder(s)), "testtools", "qm-xdnd-drop")
    if not os.access(tool, os.X_OK):
        raise Failure("the drag source is not built: %s" % tool)
    return tool


def drop(s, x, y, path):
    """Another program's drop of the file at the screen point: its outcome
    as the drag source heard it."""
    out = subprocess.run([drop_tool(s), str(int(x)), str(int(y)), "file://" + path], env=s.env,
                         capture_output=True, text=True, timeout=60)
    return out.stdout.strip()


def open_file(client):
    """The scene file open now, as the client reads it."""
    return client.ask("QMFFILENAME").strip('"')


def said_who_holds(s):
    main = steps.main_element(s)
    s.find(lambda a: a.getRoleName() == "label" and a.name.startswith(HELD_WORD), main, 10,
           "the status line saying who holds the program")


def popup_choice_held(s, client, bar, lock, unlock):
    if client.ask("5 SETFRAME1 FRAME") != "5":
        raise Failure("the client could not go to frame 5")
    x, y, w, h = bar
    s.click(x + w * 3 // 4, y + h // 2, button=3)
    item = None
    for _ in deadline_loop(20, "the time bar's menu"):
        s.check_alive()
        item = steps.popup_item(s, "menu item", CHOICE)
        if item is not None:
            break
    s.settle(0.5)
    if client.ask(lock) != "1":
        raise Failure("the client did not get the lock with %r" % lock)
    ix, iy, iw, ih = extents(item)
    s.click(ix + iw // 2, iy + ih // 2)
    s.settle(1.0)
    s.check_alive()
    if client.ask("FRAME") != "5":
        raise Failure("%r ran under %r (see %s)" % (CHOICE, lock, s.screenshot("popup-under-lock")))
    said_who_holds(s)
    if client.ask(unlock) != "0":
        raise Failure("%r did not end the lock" % unlock)
    s.settle(1.0)
    s.check_alive()
    if client.ask("FRAME") != "5":
        raise Failure("%r ran at the unlock" % CHOICE)
    s.key("Escape")
    for _ in deadline_loop(20, "the time bar's menu to close"):
        s.check_alive()
        if not s.still_showing(item, 1):
            break


def quit_by_key_under_a_stopped_lock(s, client, bar):
    x, y, w, h = bar
    s.click(x + w * 3 // 4, y + h // 2, button=3)
    for _ in deadline_loop(20, "the time bar's menu"):
        s.check_alive()
        if steps.popup_item(s, "menu item", CHOICE) is not None:
            break
    s.settle(0.5)
    if client.ask("LOCK ISLOCKEDBYME") != "1":
        raise Failure("the client did not get the lock")
    # From here the client sends nothing: its lock never ends of itself.
    s.key("ctrl+q")
    for _ in deadline_loop(30, "Control+Q under the stopped client's lock to end the program"):
        if not s.running():
            break
        try:
            question = find_in(s.application(seconds=5), lambda a: a.getRoleName() == "alert" and showing(a))
            if question is not None:
                s.press_button("No")
        except Failure:
            if not s.running():
                break
            raise
        s.settle(0.5)
    code = s.wait_exit(10)
    if code != 0:
        raise Failure("the program ended with status %d after Control+Q under the lock" % code)


def run(s):
    held = held_port()
    port = held.getsockname()[1]
    path = sessionends.saved_scene(s, "held.qmf", "-port", str(port), "-pin", PIN)
    other = os.path.join(s.files, "other.qmf")
    shutil.copy2(path, other)
    client = Observer(port, PIN)
    try:
        bar = steps.time_bar_area(s)
        for lock, unlock in LOCKS:
            popup_choice_held(s, client, bar, lock, unlock)
            # The client's own delete, cancelled, may mark the title; the
            # read-only lock leaves nothing to mark.
            if lock == LOCKS[0][0] and steps.main_window(s).startswith("*"):
                raise Failure("the scene was changed beside the client's lock (see %s)"
                              % s.screenshot("changed-beside-lock"))

        x, y, w, h = bar
        at = (x + w // 2, y + h // 2)
        for lock, unlock in LOCKS:
            if client.ask(lock) != "1":
                raise Failure("the client did not get the lock with %r" % lock)
            outcome = drop(s, at[0], at[1], other)
            s.settle(1.0)
            s.check_alive()
            if outcome != "refused":
                raise Failure("a drop under %r was %s, not refused (see %s)"
                              % (lock, outcome, s.screenshot("drop-under-lock")))
            if not open_file(client).endswith("held.qmf"):
                raise Failure("the dropped scene was opened under %r" % lock)
            said_who_holds(s)
            if client.ask(unlock) != "0":
                raise Failure("%r did not end the lock" % unlock)
            s.settle(1.0)
            if not open_file(client).endswith("held.qmf"):
                raise Failure("the drop refused under %r ran at the unlock" % lock)
        outcome = drop(s, at[0], at[1], other)
        if outcome != "taken":
            raise Failure("a drop without a lock was %s (see %s)" % (outcome, s.screenshot("drop-unlocked")))
        for _ in deadline_loop(30, "the dropped scene to open"):
            s.check_alive()
            if open_file(client).endswith("other.qmf"):
                break
        quit_by_key_under_a_stopped_lock(s, client, bar)
    finally:
        client.close()
        held.close()
