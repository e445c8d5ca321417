"""A No to "Scene changed, save file?" followed by an Escaped file chooser
(Ctrl+O) leaves the scene as unsaved as before: the title keeps its mark,
Quit from the menu, Ctrl+Q and the command connection's QUIT each ask the
question again (answered Cancel), and SIGTERM then keeps a shut-down copy
beside the file, which stays as it was saved."""

import os
import signal
import socket

import sessionends
import steps
from listenerclient import Observer
from qmacc import Failure, deadline_loop, showing, texts_in

QUESTION = "Scene changed, save file?"
PIN = "NoThenEscape"


def held_port():
    """A port kept bound, never listening, while the socket lives: no other
    connection is handed it, and the program's listener (which binds with
    SO_REUSEADDR) still takes it."""
    sock = socket.socket()
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    return sock


def save_question(s, how):
    """The save question, which must come after `how`."""
    try:
        alert = s.find(lambda a: a.getRoleName() == "alert" and QUESTION in " ".join(texts_in(a)), seconds=20,
                       what="the save question after %s" % how)
    except Failure:
        if not s.running():
            raise Failure("the program ended after %s without asking %r" % (how, QUESTION))
        raise
    s.settle(0.3)
    return alert


def answer(s, alert, button):
    s.press_button(button)
    for _ in deadline_loop(20, "the save question to close"):
        s.check_alive()
        if not showing(alert):
            return


def run(s):
    held = held_port()
    port = held.getsockname()[1]
    path = sessionends.saved_scene(s, "noesc.qmf", "-port", str(port), "-pin", PIN)
    saved = sessionends.read(path)
    sessionends.change(s)

    s.activate(s.wait_window(steps.CAMERA_VIEW))
    s.key("ctrl+o")
    answer(s, save_question(s, "Ctrl+O"), "No")
    steps.answer_no_until_chooser(s)
    chooser = s.find(lambda a: a.getRoleName() == "file chooser", seconds=20, what="the file chooser")
    s.settle(0.5)
    s.key("Escape")
    for _ in deadline_loop(20, "the file chooser to close"):
        s.check_alive()
        if not showing(chooser):
            break
    s.screenshot("after-escape")
    steps.main_window(s, title_prefix="*")

    s.menu("Quillmere", "Quit Quillmere")
    answer(s, save_question(s, "Quit from the menu"), "Cancel")
    steps.main_window(s, title_prefix="*")

    s.activate(s.wait_window(steps.CAMERA_VIEW))
    s.key("ctrl+q")
    answer(s, save_question(s, "Ctrl+Q"), "Cancel")

    client = Observer(port, PIN)
    try:
        client.send(b"QUIT\n")
        answer(s, save_question(s, "the command connection's QUIT"), "Cancel")
    finally:
        client.close()
    steps.main_window(s, title_prefix="*")

    s.proc.send_signal(signal.SIGTERM)
    sessionends.ends(s, "SIGTERM")
    sessionends.check_kept(sessionends.shutdown_copy(path), "SIGTERM after No and Escape")
    if sessionends.read(path) != saved:
        raise Failure("the scene file was written over at the end")
