"""A request held by Shot > Edit Shot runs once the dialog and the work
after it (the shot read again, its frame waited for) have ended, and the
program runs on. A scene on a PNG sequence, tracked automatically, solved,
saved (Quit then asks nothing and the program ends) and opened at a fresh
start, the assistant linked: under Edit Shot,
"RELOADALL REDRAW" over the command connection waits and is answered after
OK, then after Cancel; "delete tracker 3" typed into the chat waits (the
chat's rule sends its whole line, the lock, the deletion, RELOADALL and
REDRAW) and is done after OK, then, for the next tracker, after Cancel."""

import os

import listenerclient as observer
import shots
import steps
from qmacc import Failure, deadline_loop, showing
from scenarios.modal_holds_requests import WAITING, no_reply_yet, press_in, reply_line
from scenarios.parlune_chat import CHAT
from scenarios.parlune_launch import staged_copy
from scenarios.parlune_talk import conversation, send


def shot_settings(s):
    return s.find(lambda a: a.getRoleName() == "frame" and "Settings" in a.name, seconds=30,
                  what="the shot settings")


def edit_shot(s):
    s.menu("Shot", "Edit Shot")
    frame = shot_settings(s)
    s.settle(0.5)
    return frame.name


def trackers(watcher):
    return int(watcher.ask("NUMTRACKER"))


def saved_scene(s, watcher, path):
    """The scene, tracked and solved, saved as `path`."""
    if trackers(watcher) < 3:
        raise Failure("automatic tracking made %d trackers" % trackers(watcher))
    if watcher.ask('"%s" SETQMFFILENAME1 SAVEFILENOW' % path) != "1":
        raise Failure("the scene could not be saved as %s" % path)


def held_reload(s, watcher, button):
    title = edit_shot(s)
    watcher.send(b"RELOADALL REDRAW\n")
    s.settle(2.0)
    if not no_reply_yet(watcher):
        raise Failure("RELOADALL ran under Edit Shot (see %s)" % s.screenshot("reload-under-dialog"))
    s.activate(s.wait_window(title))
    press_in(s, title, button)
    # Watched while it waits: a halt shows as the program's assertion
    # report, not as a silent connection.
    for _ in deadline_loop(30, "the answer to RELOADALL REDRAW after %s" % button):
        s.check_alive()
        if not no_reply_yet(watcher):
            break
    reply = reply_line(watcher)
    if reply != "":
        raise Failure("RELOADALL REDRAW after %s answered %r" % (button, reply))
    s.check_alive()


def held_delete(s, watcher, chat, button, number):
    left = trackers(watcher)
    title = edit_shot(s)
    send(s, chat, "delete tracker %d" % number)
    s.settle(3.0)
    if not showing(shot_settings(s)):
        raise Failure("Edit Shot went while the chat's deletion waited")
    s.activate(s.wait_window(title))
    press_in(s, title, button)
    for _ in deadline_loop(30, "the chat's deletion after %s" % button):
        s.check_alive()
        if trackers(watcher) == left - 1:
            break


def run(s):
    app, program = staged_copy(s)
    s.program = program
    steps.first_start(s)
    first = shots.make_field_sequence(os.path.join(s.files, "field"))
    scene = os.path.join(s.files, "held.qmf")
    steps.new_scene_with_shot(s, first)
    steps.track_automatically(s)
    steps.solve_from_solver_room(s)
    chat, pid, watcher = observer.linked_assistant(s, app, CHAT)
    try:
        saved_scene(s, watcher, scene)
        watcher.close()
        # Just saved: no question, and the program ends.
        steps.quit_program(s)
    finally:
        observer.end(pid)

    # A fresh start, the saved scene opened, the assistant linked again.
    steps.reopen(s, scene)
    s.settle(2.0)
    chat, pid, watcher = observer.linked_assistant(s, app, CHAT)
    try:
        for button in ("OK", "Cancel"):
            held_reload(s, watcher, button)
        held_delete(s, watcher, chat, "OK", 3)
        held_delete(s, watcher, chat, "Cancel", 2)
        conversation(s, chat, "conversation.txt", WAITING)
        watcher.close()
        steps.quit_program(s, save="No")
    finally:
        observer.end(pid)
