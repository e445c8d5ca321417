"""The window manager's close of the main window while a modal window stands
over it ends that window's loop first and then closes as it does without
one. Under the question File > New asks of a changed scene, the question
goes, the close asks its own and Cancel keeps the work open; under File >
Open's file chooser the chooser goes, the close asks and Yes saves the
change and ends the program; under the search's no-match alert over
Preferences, nothing changed, the alert and Preferences go and the program
ends."""

import steps
import sessionends
from qmacc import Failure, deadline_loop, run_tool, showing, texts_in
from scenarios.quit_in_dialogs import search_alert, start

QUESTION = "Scene changed, save file?"


def question(s, seconds=30):
    """The showing alert that asks whether to save the changed scene."""
    return s.find(lambda a: a.getRoleName() == "alert" and QUESTION in " ".join(texts_in(a)), seconds=seconds,
                  what="the question %r" % QUESTION)


def wm_close(s, title):
    """The window manager's close of the window titled `title`, the
    main window's frame made active first: the close request openbox's
    Close (its Alt+F4) makes (_NET_CLOSE_WINDOW), which it sends on to the
    window as WM_DELETE_WINDOW; no kill. Alt+F4 itself would reach the
    modal window, which the window manager keeps in front of its owner and
    gives the focus."""
    ids = s.windows(title)
    if not ids:
        raise Failure("no window titled %r to close" % title)
    s.run_xdotool("windowactivate", str(ids[0]))
    s.settle(0.3)
    out = run_tool(["wmctrl", "-i", "-c", "0x%x" % ids[0]], env=s.env)
    if out.returncode != 0:
        raise Failure("the window manager was not asked to close %r: %s" % (title, out.stderr.strip()))


def goes(s, element, what, how="the window manager's close", seconds=20):
    for _ in deadline_loop(seconds, "%s to go after %s" % (what, how)):
        s.check_alive()
        if not showing(element):
            return


def no_chooser(s, what, seconds=2.0):
    """Fails when a file chooser shows within `seconds`: the step the
    question belonged to gave up."""
    try:
        s.find(lambda a: a.getRoleName() == "file chooser", seconds=seconds, what="a file chooser")
    except Failure:
        return
    raise Failure("%s went on to its file chooser (see %s)" % (what, s.screenshot("chooser-after-close")))


def under_new_question(s):
    """File > New's question up: the close ends it, then asks its own;
    Cancel keeps the changed scene open."""
    steps.answer_autosave(s, seconds=0.5)
    title = steps.main_window(s, title_prefix="*")
    s.menu("File", "New")
    first = question(s)
    s.settle(0.3)
    wm_close(s, title)
    goes(s, first, "File > New's question")
    second = question(s)
    s.settle(0.3)
    s.press_button("Cancel")
    goes(s, second, "the close's question", how="Cancel")
    no_chooser(s, "File > New")
    if not steps.main_window(s, title_prefix="*").startswith("*"):
        raise Failure("the changed scene lost its edited mark after Cancel")


def under_open_chooser(s, path, saved):
    """File > Open's chooser up (its save question answered No): the close
    ends the chooser, asks again, and Yes saves the change before the end."""
    steps.answer_autosave(s, seconds=0.5)
    title = steps.main_window(s, title_prefix="*")
    s.menu("File", "Open")
    asked = question(s)
    s.settle(0.3)
    s.press_button("No")
    goes(s, asked, "File > Open's question", how="No")
    chooser = s.find(lambda a: a.getRoleName() == "file chooser", seconds=30, what="File > Open's file chooser")
    s.settle(0.5)
    wm_close(s, title)
    goes(s, chooser, "the file chooser")
    question(s)
    s.settle(0.3)
    s.press_button("Yes")
    sessionends.ends(s, "the window manager's close under the file chooser, answered Yes")
    sessionends.check_kept(path, "Yes to the close's question")
    if sessionends.read(path) == saved:
        raise Failure("Yes to the close's question did not save the change into %s" % path)


def under_preferences_alert(s):
    """The search's no-match alert over Preferences, nothing changed: the
    close ends both loops and the program, asking nothing."""
    start(s)
    title = steps.main_window(s)
    search_alert(s)
    wm_close(s, title)
    sessionends.ends(s, "the window manager's close under the alert over Preferences")


def run(s):
    path = sessionends.saved_scene(s, "closed.qmf")
    saved = sessionends.read(path)
    sessionends.change(s)
    under_new_question(s)
    under_open_chooser(s, path, saved)
    under_preferences_alert(s)
