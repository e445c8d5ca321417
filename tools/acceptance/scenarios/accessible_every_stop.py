"""A screen reader's walk of every control in the main window, each room,
Preferences, the Image Preprocessor, the Workflow Presets Manager and
the assistant's chat, the program stopping at any library's CRITICAL line
(G_DEBUG=fatal-criticals): every control and item is asked every interface
it offers (a value's current value, limits and step, where it is, its
actions, its selection), and every stop a reader Tabs to (a button, a box,
a field, a spinner, a list) has a name; the known ones have theirs, the
planar panel's tracker view among them (a picture, "Tracker View"). The
reader hears the changes it listens for: Right and Home on the room bar
switch rooms with the bar's selection told and its new tab selected, and
a spinner's step tells its new value."""

import os
import time

import pyatspi
from gi.repository import GLib

import shots
import steps
from scenarios.keyboard_match_move import tab_to
from qmacc import Failure, find_all, showing

# What a reader Tabs to and names: every control but texts and panes.
STOPS = {"push button", "toggle button", "check box", "radio button", "combo box", "spin button", "slider",
         "text", "entry", "password text", "list", "page tab list", "tree", "tree table", "table"}


def wraps_field(a):
    """A panel's text entry: a pane holding only the pane of its text field,
    which a Tab focuses itself (a field's own pane is never focused)."""
    inner = a.getChildAtIndex(0) if a.childCount == 1 else None
    if inner is None or inner.getRoleName() != "panel" or inner.childCount != 1:
        return False
    field = inner.getChildAtIndex(0)
    return field is not None and field.getRoleName() == "text"


def ask_every_interface(a):
    """Every interface the element offers, each method a reader calls; any
    refusal the program logs stops it (fatal criticals)."""
    for name in a.get_interfaces():
        if name == "Value":
            v = a.queryValue()
            v.currentValue, v.minimumValue, v.maximumValue, v.minimumIncrement
        elif name == "Component":
            c = a.queryComponent()
            for coords in (pyatspi.DESKTOP_COORDS, pyatspi.WINDOW_COORDS):
                c.getExtents(coords)
                c.getPosition(coords)
            c.getSize()
            c.getLayer()
        elif name == "Action":
            act = a.queryAction()
            for i in range(act.nActions):
                act.getName(i)
                act.getDescription(i)
        elif name == "Selection":
            sel = a.querySelection()
            for i in range(sel.nSelectedChildren):
                sel.getSelectedChild(i)
        elif name == "Text":
            t = a.queryText()
            t.getText(0, t.characterCount)


def walk(s, root, what):
    """Asks every element below root every interface it offers; returns
    the unnamed stops, each by its role, place and neighbours' names."""
    unnamed = []

    def visit(a, depth):
        if a is None or depth > 40:
            return
        try:
            ask_every_interface(a)
            role = a.getRoleName()
            stop = role in STOPS or (role == "panel" and wraps_field(a))
            if stop and showing(a) and a.getState().contains(pyatspi.STATE_SENSITIVE) and not (a.name or "").strip():
                e = a.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                at = a.getIndexInParent()
                beside = [a.parent.getChildAtIndex(i) for i in (at - 1, at + 1) if 0 <= i < a.parent.childCount]
                unnamed.append("%s at %d,%d after %r, before %r" % (
                    role, e.x, e.y, beside[0].name if beside else None, beside[-1].name if beside else None))
            n = a.childCount
        except Exception:
            s.check_alive()
            return
        for i in range(n):
            try:
                child = a.getChildAtIndex(i)
            except Exception:
                continue
            visit(child, depth + 1)
    visit(root, 0)
    s.check_alive()
    print("%s: %d unnamed: %s" % (what, len(unnamed), unnamed), flush=True)
    return unnamed


HEARD = []


def heard(event):
    try:
        HEARD.append((event.type, event.source.getRoleName(), event.source.name))
    except Exception:
        pass


def hear(s, what, predicate, seconds=10):
    """Waits for an event the reader was told that satisfies predicate."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        if any(predicate(*e) for e in HEARD):
            return
        time.sleep(0.05)
    raise Failure("the reader was not told %s; it heard %r" % (what, HEARD[-20:]))


def named(root, role, name):
    return find_all(root, lambda a: a.getRoleName() == role and a.name == name)


def window(s, title, roles=("frame", "dialog")):
    frame = s.find(lambda a: a.getRoleName() in roles and a.name == title, seconds=30, what="the %s window" % title)
    s.settle(1.0)
    return frame


def run(s):
    s.env["G_DEBUG"] = "fatal-criticals"
    steps.first_start(s)
    steps.new_scene_with_shot(s, shots.make_sequence(os.path.join(s.files, "seq")))
    s.settle(2)
    failures = []
    main = steps.main_element(s)
    failures += ["main window: " + u for u in walk(s, main, "main window")]
    if not named(main, "text", "Frame"):
        failures.append("main window: the play bar's frame field is not a text named 'Frame'")
    row, tabs, _ = steps.room_bar(s)
    bar = s.find(lambda a: a.getRoleName() == "page tab list" and a.name == "Rooms", root=main,
                 what="the room bar")
    rooms = [bar.getChildAtIndex(i).name for i in range(bar.childCount)]
    solver = rooms.index("Solver") if "Solver" in rooms else -1
    if solver < 0 or solver >= len(tabs):
        raise Failure("no Solver room among %r" % rooms)
    s.click(tabs[solver], row)
    s.settle(3)
    unnamed = walk(s, main, "Solver room")
    failures += ["Solver room: " + u for u in unnamed]
    for role, name in (("spin button", "Field of View"), ("spin button", "Focal Length"),
                       ("spin button", "Distortion"), ("spin button", "World Size")):
        if not named(main, role, name):
            failures.append("Solver room: no %s named %r" % (role, name))
    if find_all(main, lambda a: a.getRoleName() == "combo box" and "hpix" in (a.name or "")):
        failures.append("Solver room: a drop-down list is named by the error read-out")

    # Every other room too (Orca Tabbing through the 3-D room's panel met a
    # range that was none).
    for i, room in enumerate(rooms):
        if room == "Solver" or i >= len(tabs):
            continue
        s.click(tabs[i], row)
        s.settle(2)
        failures += ["%s room: %s" % (room, u) for u in walk(s, main, "%s room" % room)]
    s.click(tabs[solver], row)
    s.settle(2)
    # The reader listens as it reads the room bar, reached by Tab.
    for kind in ("object:selection-changed", "object:state-changed:selected",
                 "object:property-change:accessible-value"):
        pyatspi.Registry.registerEventListener(heard, kind)
    [bar.getChildAtIndex(i).name for i in range(bar.childCount)]
    tab_to(s, "page tab list", "Rooms")
    for key, room in (("Right", rooms[solver + 1]), ("Home", rooms[0])):
        del HEARD[:]
        s.key(key)
        hear(s, "the room bar's new selection after %s" % key,
             lambda kind, role, name: kind == "object:selection-changed" and role == "page tab list")
        hear(s, "the %s tab selected after %s" % (room, key),
             lambda kind, role, name: kind.startswith("object:state-changed:selected") and name == room)
    s.click(tabs[solver], row)
    s.settle(3)
    fov = s.find_named("spin button", "Field of View", root=main)
    before = fov.queryValue().currentValue
    x, y, w, h = fov.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    del HEARD[:]
    s.click(x + w - 4, y + h // 2)
    hear(s, "the Field of View spinner's step",
         lambda kind, role, name: kind.startswith("object:property-change:accessible-value") and
         name == "Field of View")
    if fov.queryValue().currentValue == before:
        raise Failure("the Field of View spinner reads %r after its step" % before)
    pyatspi.Registry.deregisterEventListener(heard, "object:selection-changed", "object:state-changed:selected",
                                             "object:property-change:accessible-value")

    # The planar panel's tracker view is a Tab stop: a picture by its name.
    s.menu("Window", "Planar")
    s.settle(1.5)
    if not named(main, "canvas", "Tracker View"):
        failures.append("Planar panel: no canvas named 'Tracker View'")

    s.menu("Edit", "Edit Preferences")
    prefs = window(s, "Preferences")
    failures += ["Preferences: " + u for u in walk(s, prefs, "Preferences")]
    if not named(prefs, "spin button", "Default Sensor Width"):
        failures.append("Preferences: no spin button named 'Default Sensor Width'")
    s.press_button("Cancel")
    s.wait_no_window("Preferences")

    s.menu("Shot", steps.PREPROCESSOR)
    s.wait_window(steps.PREPROCESSOR)
    prep = window(s, steps.PREPROCESSOR)
    failures += ["Image Preprocessor: " + u for u in walk(s, prep, "Image Preprocessor")]
    s.press_button("Cancel")
    s.wait_no_window(steps.PREPROCESSOR)

    s.menu("Edit", "Manage Workflow Presets")
    presets = window(s, "Workflow Presets Manager")
    failures += ["Workflow Presets: " + u for u in walk(s, presets, "Workflow Presets Manager")]
    if not find_all(presets, lambda a: a.name == "Presets"):
        failures.append("Workflow Presets: the presets' view is unnamed")
    s.press_button("Cancel")
    s.wait_no_window("Workflow Presets Manager")

    s.menu("Window", "Parlune")
    s.wait_window("Parlune - Chat Assistant", seconds=30)
    chat_app = s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == "Parlune - Chat Assistant",
                      root=pyatspi.Registry.getDesktop(0), seconds=30, what="the chat window")
    s.settle(1.0)
    failures += ["chat: " + u for u in walk(s, chat_app, "chat")]
    for role, name in (("text", "Sentence"), ("list", "Conversation")):
        if not named(chat_app, role, name):
            failures.append("chat: no %s named %r" % (role, name))
    if failures:
        raise Failure("%d stops unnamed or misnamed:\n  %s" % (len(failures), "\n  ".join(failures)))
    steps.quit_program(s, save="No")
