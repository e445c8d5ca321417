"""Every kind of control of the program's dialogs changed by the keyboard,
read back over the accessibility bus as a screen reader reads them: in
Edit > Edit Scene Settings Tab reaches all twelve spinners (spin buttons
named by their labels) and the Shadow colour, whose chooser Space opens,
Up steps a spinner and a typed number with Return enters it, Space opens a
drop-down list whose Down and Return choose the next entry, Escape
cancels; in Edit > Edit Preferences its spinners read named by their
labels, its font-name fields read as text entries from which Tab walks
on, a digit typed into Default Sensor Width is left by Tab for "mm" and by
Shift+Tab for the "UI color" swatch, Space ticks a check box and presses
Cancel, Escape in a field
cancels; the Workflow Presets Manager is left by Tab (the focus walks on
past its preset tree) and Escape; Shot > Image Preprocessor opens with the
keyboard on a tab stop and Return there takes its OK."""

import os

import pyatspi

import shots
import steps
from qmacc import Failure, deadline_loop, find_all, find_in, shown_entry

MOST_STOPS = 80


def focused(frame):
    return find_in(frame, lambda a: a.getState().contains(pyatspi.STATE_FOCUSED))


def what(a):
    return None if a is None else (a.getRoleName(), a.name)


def open_dialog(s, path, title):
    s.menu(*path)
    frame = s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == title, seconds=30,
                   what="the %s dialog" % title)
    s.settle(0.5)
    return frame


def press(s, frame, key):
    s.key(key)
    s.sync()
    return focused(frame)


def tab_until(s, frame, predicate, what_for):
    """Tabs until the focused control satisfies the predicate."""
    seen = []
    for _ in range(MOST_STOPS):
        now = press(s, frame, "Tab")
        if now is not None and predicate(now):
            return now
        seen.append(what(now))
    raise Failure("Tab never reached %s in %s; it visited %r" % (what_for, frame.name, seen))


def walk(s, frame):
    """The controls Tab visits once round the dialog."""
    start = what(focused(frame))
    seen = [start]
    for _ in range(MOST_STOPS):
        now = what(press(s, frame, "Tab"))
        if now == start:
            return seen
        seen.append(now)
    raise Failure("Tab never came back to %r in %s: %r" % (start, frame.name, seen))


def value(a):
    return a.queryValue().currentValue


def wait_for(s, predicate, what_for, seconds=10):
    for _ in deadline_loop(seconds, what_for):
        s.check_alive()
        if predicate():
            return
        s.settle(0.2)


def scene_settings(s):
    frame = open_dialog(s, ("Edit", "Edit Scene Settings"), "Scene Settings")
    stops = walk(s, frame)
    spinners = [name for role, name in stops if role == "spin button"]
    if len(spinners) != 12 or "" in spinners:
        raise Failure("Tab reaches the spinners %r of Scene Settings (all it visits: %r)" % (spinners, stops))
    if not any(name == "Shadow color" for _, name in stops):
        raise Failure("Tab never reaches the Shadow colour: %r" % stops)

    spinner = tab_until(s, frame, lambda a: a.getRoleName() == "spin button" and a.name == "Near Clip",
                        "the Near Clip spinner")
    before = value(spinner)
    s.key("Up")
    wait_for(s, lambda: value(spinner) > before, "Up to step Near Clip up from %g" % before)
    s.key("7")
    s.settle(0.3)
    s.key("Return")
    wait_for(s, lambda: value(spinner) == 7, "a typed 7 to become Near Clip's value (it reads %g)" % value(spinner))

    tab_until(s, frame, lambda a: a.name == "Shadow color", "the Shadow colour")
    s.key("space")
    s.find(lambda a: a.getRoleName() in ("dialog", "frame") and a.name == "Colours", seconds=20,
           what="the colour chooser Space opens")
    s.settle(0.5)
    s.key("Escape")
    s.wait_no_window("Colours")

    box = tab_until(s, frame, lambda a: a.getRoleName() == "combo box", "a drop-down list")
    shown = shown_entry(box)
    s.key("space")
    s.settle(0.5)
    s.key("Down")
    s.key("Return")
    wait_for(s, lambda: shown_entry(box) != shown, "Space, Down and Return to choose another entry than %r" % shown)
    s.key("Escape")
    s.wait_no_window("Scene Settings")


def preferences(s):
    frame = open_dialog(s, ("Edit", "Edit Preferences"), "Preferences")
    stops = walk(s, frame)
    spinners = [name for role, name in stops if role == "spin button"]
    if len(spinners) < 5 or "" in spinners or "Default Sensor Width" not in spinners:
        raise Failure("Preferences' spinners read as %r (all it visits: %r)" % (spinners, stops))
    # The font-name fields read as the text entries they are, and Tab walks
    # on from each to the stop after it, never back to the first.
    for field in ("UI font name", "Big font name"):
        at = [i for i, stop in enumerate(stops) if stop[1] == field]
        if [stops[i][0] for i in at] != ["text"]:
            raise Failure("Preferences' %r reads as %r (all it visits: %r)" % (field, [stops[i] for i in at], stops))
        if at[0] + 1 < len(stops) and stops[at[0] + 1] == stops[0]:
            raise Failure("Tab from %r goes back to %r (all it visits: %r)" % (field, stops[0], stops))
    # A digit typed into a spinner opens its field; Tab there enters it and
    # walks on to the next control, Shift+Tab to the one before it.
    # ("mm" steps through its units: a toggle button.)
    for key, want in (("Tab", ("toggle button", "mm")), ("shift+Tab", ("push button", "UI color"))):
        tab_until(s, frame, lambda a: a.getRoleName() == "spin button" and a.name == "Default Sensor Width",
                  "the Default Sensor Width spinner")
        s.key("3")
        s.settle(0.3)
        s.key(key)
        try:
            wait_for(s, lambda: what(focused(frame)) == want,
                     "%s after a digit typed into Default Sensor Width to reach %r" % (key, want))
        except Failure as e:
            raise Failure("%s; the focus reads on %r" % (e, [what(a) for a in find_all(frame, lambda a: a.getState().contains(pyatspi.STATE_FOCUSED))]))
    box = tab_until(s, frame, lambda a: a.getRoleName() == "check box", "a check box")
    ticked = box.getState().contains(pyatspi.STATE_CHECKED)
    s.key("space")
    wait_for(s, lambda: box.getState().contains(pyatspi.STATE_CHECKED) != ticked,
             "Space to tick or clear %r" % box.name)
    tab_until(s, frame, lambda a: a.getRoleName() == "push button" and a.name == "Cancel", "Cancel")
    s.key("space")
    s.wait_no_window("Preferences")
    # Escape cancels the dialog from one of its own fields too.
    frame = open_dialog(s, ("Edit", "Edit Preferences"), "Preferences")
    tab_until(s, frame, lambda a: a.name == "UI font name", "the UI font name field")
    s.key("Escape")
    s.wait_no_window("Preferences")


def presets_manager(s):
    frame = open_dialog(s, ("Edit", "Manage Workflow Presets"), "Workflow Presets Manager")
    seen = set()
    for _ in range(20):
        seen.add(what(press(s, frame, "Tab")))
    if len(seen) < 4:
        raise Failure("Tab in the Workflow Presets Manager visits only %r" % sorted(map(str, seen)))
    s.key("Escape")
    s.wait_no_window("Workflow Presets Manager")


def image_preprocessor(s):
    frame = open_dialog(s, ("Shot", "Image Preprocessor"), "Image Preprocessor")
    first = None
    for _ in deadline_loop(10, "a control of the Image Preprocessor to hold the keyboard"):
        first = focused(frame)
        if first is not None:
            break
        s.settle(0.2)
    if first.getRoleName() not in ("push button", "toggle button", "check box", "combo box", "spin button", "text", "list"):
        raise Failure("the Image Preprocessor opens with the keyboard on %r" % (what(first),))
    s.key("Return")
    s.wait_no_window("Image Preprocessor")


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    scene_settings(s)
    preferences(s)
    presets_manager(s)
    image_preprocessor(s)
    steps.quit_program(s, save="No")
