"""A screen reader's use of the program with the assistant linked, the
program stopping at any library's CRITICAL line (G_DEBUG=fatal-criticals):
the programs' trees mirrored from their bridges' caches at the start, every
event's source read as it comes; File > New's first question answered by
Return, its update question read, mirrored and answered No by its button's
action over the bus, as a reader presses it; the file chooser and the Text
export's settings read over the accessibility bus (every element with its role,
name, states, relations, attributes, text and place, shown or not), OK
pressed while the reader still reads the dialog and the dialog read again
once it went; the program's output holds no CRITICAL line from any of it,
nor from the quit after it."""

import os
import time

import pyatspi
from gi.repository import Gio, GLib

import exportcheck
import shots
import steps
from qmacc import Failure, showing


def read_all(element, depth=0, kept=None):
    """Reads what a screen reader reads of every element below element;
    returns how many answered."""
    if element is None or depth > 40:
        return 0
    count = 0
    try:
        element.getRoleName()
        element.name
        element.description
        element.getState().getStates()
        element.getRelationSet()
        element.getAttributes()
        element.getIndexInParent()
        try:
            t = element.queryText()
            t.getText(0, t.characterCount)
        except NotImplementedError:
            pass
        try:
            element.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        except NotImplementedError:
            pass
        n = element.childCount
        count += 1
        if kept is not None:
            kept.append(element)
    except Exception:
        return count
    for i in range(n):
        try:
            child = element.getChildAtIndex(i)
        except Exception:
            continue
        count += read_all(child, depth + 1, kept)
    return count


def cached_items():
    """How many elements the programs' bridges hand over from their caches
    (the call a screen reader makes to mirror each program's tree)."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                            GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
    a11y = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    try:
        apps = a11y.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                              "org.a11y.atspi.Accessible", "GetChildren", None, None, Gio.DBusCallFlags.NONE,
                              10000, None).unpack()[0]
        count = 0
        for name, _ in apps:
            reply = a11y.call_sync(name, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems", None,
                                   None, Gio.DBusCallFlags.NONE, 20000, None)
            count += len(reply.unpack()[0])
        return count
    finally:
        a11y.close_sync(None)


HEARD = [0]


def heard(event):
    """What a screen reader does with an event: reads its source."""
    HEARD[0] += 1
    try:
        read_all(event.source, depth=38)
    except Exception:
        pass


def listen(seconds):
    """Hands the events that came to the listener for `seconds`."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.05)


def question(s, words):
    """The alert whose title holds `words`, read whole and mirrored."""
    alert = s.find(lambda a: a.getRoleName() == "alert" and words in (a.name or ""), seconds=30,
                   what="the question %r" % words)
    s.settle(0.3)
    read_all(alert)
    cached_items()
    return alert


def new_scene_questions(s):
    """File > New's questions before its chooser, the update question
    answered by its No button's action while the reader mirrors the trees
    as the questions come and go."""
    s.menu("File", "New")
    question(s, "Helpful Configuration Question")
    s.key("Return")
    for _ in range(3):
        cached_items()
    alert = question(s, "Auto-update")
    steps.press_by_action(alert, "No")
    for _ in range(3):
        cached_items()
    listen(1)
    steps.wait_until(s, lambda: not showing(alert), 20, "the update question to close")
    steps.answer_no_until_chooser(s)


def run(s):
    s.env["G_DEBUG"] = "fatal-criticals"
    # A screen reader listens to the program's changes: the bridge in the
    # program then reports each one as it happens.
    for kind in ("object:", "window:", "focus:"):
        pyatspi.Registry.registerEventListener(heard, kind)
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    s.menu("Window", "Parlune")
    s.wait_window("Parlune - Chat Assistant", seconds=30)
    s.settle(1.0)
    # A screen reader mirrors the programs' trees from the start.
    print("cached items at the start:", cached_items())
    print("desktop read:", read_all(pyatspi.Registry.getDesktop(0)))
    new_scene_questions(s)
    steps.shot_file_and_settings(s, first)
    target = os.path.join(s.files, "camera.txt")
    s.menu("File", "Export", exportcheck.TEXT_EXPORTER)
    chooser = s.find(lambda a: a.getRoleName() == "file chooser", seconds=30, what="the export chooser")
    s.settle(0.3)
    print("chooser read:", read_all(chooser))
    steps.type_path(s, chooser, target, "ctrl+a")
    steps.press_to_close(s, chooser, "Save")
    s.wait_window(exportcheck.TEXT_EXPORTER)
    listen(2)
    dialog = s.find(lambda a: a.getRoleName() in ("dialog", "frame") and a.name == exportcheck.TEXT_EXPORTER,
                    seconds=20, what="the settings dialog")
    print("cached items:", cached_items())
    kept = []
    read = read_all(dialog, kept=kept)
    print("elements read:", read)
    if read < 5:
        raise Failure("the settings dialog answered for %d elements" % read)
    # OK by its key, the reader still reading the dialog as it goes.
    s.key("Return")
    for element in kept:
        read_all(element)
    listen(3)
    steps.wait_until(s, lambda: os.path.exists(target) and os.path.getsize(target) > 0, 30, "the export")
    # What the reader kept of the dialog, asked again once it went.
    for element in kept:
        read_all(element)
    # The whole application once more, as a reader does when the window
    # under it changes.
    read_all(s.application())
    print("desktop read again:", read_all(pyatspi.Registry.getDesktop(0)))
    listen(2)
    print("events heard:", HEARD[0])
    steps.quit_program(s, save="No")
