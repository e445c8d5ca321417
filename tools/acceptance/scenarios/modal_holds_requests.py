"""A modal loop holds the other ways in, and Quit reaches every modal place.
With Edit > Edit Scene Settings open, a scene opened over the command
connection (OPENQMF1) gets no reply and the main window keeps its scene
while the dialog runs; Cancel ends the dialog, then the scene opens, and
the program runs on. "open `...`" typed into the linked assistant's chat
under the dialog waits the same way, the chat saying that it waits for the
dialog, and is done once OK ends it. Quillmere > Quit, clicked on the menu
strip, ends the program while the search's no-match alert stands over
Preferences, and while File > Open's file chooser runs."""

import os
import socket
import time

import listenerclient as observer
import steps
from qmacc import Failure, deadline_loop, showing
from scenarios.parlune_chat import CHAT
from scenarios.parlune_launch import staged_copy
from scenarios.parlune_talk import conversation, send
from scenarios.quit_in_dialogs import ends, open_dialog, search_alert, start

WAITING = "Waiting for the dialog in Quillmere to close."
SETTINGS = "Scene Settings"


def no_reply_yet(watcher):
    """Whether nothing has come back on the connection by now."""
    watcher.sock.settimeout(0.5)
    try:
        return not watcher.sock.recv(4096, socket.MSG_PEEK)
    except socket.timeout:
        return True


def reply_line(watcher, seconds=30):
    watcher.sock.settimeout(seconds)
    reply = b""
    end = time.monotonic() + seconds
    while not reply.endswith(b"\r\n"):
        if time.monotonic() > end:
            raise Failure("no reply within %gs after the dialog ended" % seconds)
        try:
            part = watcher.sock.recv(4096)
        except socket.timeout:
            raise Failure("no reply within %gs after the dialog ended" % seconds)
        if not part:
            raise Failure("the listener closed the connection")
        reply += part
    return reply[:-2].decode(errors="replace").strip()


def press_in(s, title, button):
    frame = s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == title, seconds=20,
                   what="the %s dialog" % title)
    s.click_element(s.find_named("push button", button, root=frame))
    s.wait_no_window(title)


def requests_wait(s, app):
    chat, pid, watcher = observer.linked_assistant(s, app, CHAT)
    try:
        first = os.path.join(s.files, "first scene.qmf")
        second = os.path.join(s.files, "second scene.qmf")
        for path in (first, second):
            if watcher.ask('"%s" SETQMFFILENAME1 SAVEFILENOW' % path) != "1":
                raise Failure("the scene could not be saved as %s" % path)
        steps.main_window(s, contains="second scene")

        # Over the connection, closed by Cancel.
        open_dialog(s, ("Edit", "Edit Scene Settings"), SETTINGS)
        watcher.send(('"%s" OPENQMF1 QMFFILENAME\n' % first).encode())
        s.settle(2.0)
        if not no_reply_yet(watcher):
            raise Failure("OPENQMF1 ran while the dialog runs (see %s)" % s.screenshot("opened-under-dialog"))
        steps.main_window(s, contains="second scene")
        press_in(s, SETTINGS, "Cancel")
        reply = reply_line(watcher)
        if reply != '1 "%s"' % first:
            raise Failure("OPENQMF1 after the dialog answered %r" % reply)
        steps.main_window(s, contains="first scene")

        # From the chat, closed by OK.
        open_dialog(s, ("Edit", "Edit Scene Settings"), SETTINGS)
        send(s, chat, "open `%s`" % second)
        s.settle(3.0)
        if not showing(s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == SETTINGS,
                              seconds=10, what="the Scene Settings dialog")):
            raise Failure("the dialog went while the chat's request waited")
        steps.main_window(s, contains="first scene")
        s.activate(s.wait_window(SETTINGS))
        press_in(s, SETTINGS, "OK")
        steps.main_window(s, contains="second scene")
        _, text = conversation(s, chat, "conversation.txt", WAITING)
        lines = text.splitlines()
        said = [k for k, line in enumerate(lines) if WAITING in line]
        asked = [k for k, line in enumerate(lines) if ("open `%s`" % second) in line]
        if not said or not asked or said[0] < asked[0]:
            raise Failure("the chat did not say it waited for the dialog after the sentence:\n%s" % text)
        watcher.close()
        steps.quit_program(s)
    finally:
        observer.end(pid)


def quit_from_alert(s):
    start(s)
    search_alert(s)
    s.menu("Quillmere", "Quit Quillmere")
    ends(s, "Quit from the menu strip", "the no-match alert")


def quit_from_chooser(s):
    start(s)
    s.menu("File", "Open")
    steps.answer_no_until_chooser(s)
    s.settle(0.5)
    s.menu("Quillmere", "Quit Quillmere")
    ends(s, "Quit from the menu strip", "the file chooser")


def run(s):
    app, program = staged_copy(s)
    s.program = program
    steps.first_start(s)
    requests_wait(s, app)
    quit_from_alert(s)
    quit_from_chooser(s)
