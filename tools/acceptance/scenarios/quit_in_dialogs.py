"""A quit asked for while a modal dialog runs ends the program: with Edit >
Edit Preferences, Edit Scene Settings or Edit Keyboard Map open, the menu
bar's menus are greyed while Quillmere > Quit Quillmere stays, and that Quit
ends the dialog and then the program; so does SIGTERM in each dialog and in
File > Open's file chooser."""

import signal

import pyatspi

import steps
from qmacc import Failure, extents, find_all

# (menu path, the dialog's title)
DIALOGS = [
    (("Edit", "Edit Preferences"), "Preferences"),
    (("Edit", "Edit Scene Settings"), "Scene Settings"),
    (("Edit", "Edit Keyboard Map"), "Keyboard Manager"),
]


def start(s):
    """A start of the program to its main window; the first start's
    questions are answered when they come."""
    if s.runs == 0:
        steps.first_start(s)
    else:
        s.start()
        steps.main_window(s)


def open_dialog(s, path, title):
    s.menu(*path)
    s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == title, seconds=30,
           what="the %s dialog" % title)
    s.settle(0.5)


def search_alert(s):
    """Edit > Edit Preferences, a search for a word no setting holds, and
    the alert that says so, standing over Preferences."""
    open_dialog(s, ("Edit", "Edit Preferences"), "Preferences")
    frame = s.find(lambda a: a.getRoleName() == "frame" and a.name == "Preferences", seconds=30,
                   what="the Preferences dialog")
    field = min((a for a in find_all(frame, lambda a: a.getRoleName() == "text")),
                key=lambda a: (extents(a)[1], extents(a)[0]))
    s.click_element(field)
    s.type_text("qqzzxq")
    s.press_button("Search")
    s.find(lambda a: a.getRoleName() == "alert", seconds=20, what="the search's answer")
    s.settle(0.5)


def bar_item(s, name):
    bar = s.find(lambda a: a.getRoleName() == "menu bar", what="the menu bar")
    return s.find(lambda a: a.getRoleName() == "menu" and a.name == name, bar, what="menu %r" % name)


def enabled(item):
    return item.getState().contains(pyatspi.STATE_ENABLED)


def check_held(s, title):
    """The program's menus are greyed while the dialog runs; the
    application menu stays with Quit."""
    for name in ("File", "Edit", "Window"):
        if enabled(bar_item(s, name)):
            raise Failure("menu %s is usable while %s runs (see %s)"
                          % (name, title, s.screenshot("held-" + name)))
    if not enabled(bar_item(s, "Quillmere")):
        raise Failure("the application menu is greyed while %s runs" % title)


def ends(s, how, title):
    code = s.wait_exit(30)
    if code != 0:
        raise Failure("the program ended with status %d after %s in %s" % (code, how, title))


def run(s):
    for path, title in DIALOGS:
        start(s)
        open_dialog(s, path, title)
        check_held(s, title)
        s.menu("Quillmere", "Quit Quillmere")
        ends(s, "Quit from the menu bar", title)

        start(s)
        open_dialog(s, path, title)
        s.proc.send_signal(signal.SIGTERM)
        ends(s, "SIGTERM", title)
    # The file chooser holds the menu bar as a modal GTK window does;
    # SIGTERM still ends it and the program.
    start(s)
    s.menu("File", "Open")
    steps.answer_no_until_chooser(s)
    s.settle(0.5)
    s.proc.send_signal(signal.SIGTERM)
    ends(s, "SIGTERM", "the file chooser")
    # The menus are the program's again once no dialog runs.
    start(s)
    if not enabled(bar_item(s, "File")):
        raise Failure("menu File stays greyed after the dialogs")
    steps.quit_program(s)
