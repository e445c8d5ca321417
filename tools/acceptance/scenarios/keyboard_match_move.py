"""A new user's match-move with the keyboard alone: the first start's
questions answered by Return, File > New opened from the menu bar by F10
and Return, the shot's file typed into the chooser and its settings taken
by Return, the Summary panel's AUTO reached by Tab (the focus read over the
accessibility bus at each step) and pressed by Space, which tracks and
solves the shot, and the scene saved by Control+S into a typed file. The
menus open by Alt and their underlined letters as well (Alt+W, Window).
Read as a screen reader reads them: the room bar gives its rooms as page
tabs with the current one selected, after Tab, Home and Right on it the
Roto Masking room's list gives its rows, and Window > Floating Hierarchy
View lists the camera and the trackers AUTO made. In the Roto Masking room
Tab reaches the time bar, read as a slider of the current frame, whose Home,
Right and End move the frame; the next Tab reaches the camera view, read as
a canvas, whose menu Shift+F10 opens and Escape closes, and the next Tab
leaves it. In the 3-D room Tab reaches the perspective, top and front views,
each read as a canvas."""

import os

import pyatspi

import shots
import steps
from scenarios.keyboard_context_menu import popup_items, wait_selected
from qmacc import Failure, deadline_loop, find_all, find_in, showing

MOST_TABS = 80  # more than the main window has tab stops
NOT_SOLVED = "Not solved"


def focused_control(s):
    """The focused control of the program's windows as a reader finds it."""
    for frame in s.application():
        if frame is None:
            continue
        hit = find_in(frame, lambda a: a.getState().contains(pyatspi.STATE_FOCUSED))
        if hit is not None:
            return hit
    return None


def tab_to(s, role, name):
    """Tabs until the focus is on the control of that role and name."""
    seen = []
    for _ in range(MOST_TABS):
        s.key("Tab")
        s.sync()
        now = focused_control(s)
        if now is not None and now.getRoleName() == role and now.name == name:
            return now
        seen.append(None if now is None else (now.getRoleName(), now.name))
    raise Failure("Tab never reached the %s %r; it visited %r (see %s)" % (role, name, seen, s.screenshot("tabs")))


def slider_value(slider):
    value = slider.queryValue()
    return value.currentValue, value.minimumValue, value.maximumValue


def wait_for_frame(s, slider, key, want):
    """Presses the key on the focused time bar; its value (the current frame)
    becomes what want(value, first, last) gives from the values before."""
    before = slider_value(slider)
    target = want(*before)
    s.key(key)
    s.sync()
    for _ in deadline_loop(10, "%s on the time bar to move the frame from %g to %g" % (key, before[0], target)):
        if slider_value(slider)[0] == target:
            return
        s.settle(0.2)


def time_bar_and_camera_view_by_tab(s):
    """The time bar reached by Tab and worked by keys as a slider, then the
    camera view by the next Tab, and the one after that leaving it."""
    bar = tab_to(s, "slider", "Time Bar")
    first, last = slider_value(bar)[1:]
    if not last > first:
        raise Failure("the time bar reads a range of %g to %g" % (first, last))
    wait_for_frame(s, bar, "Home", lambda v, lo, hi: lo)
    wait_for_frame(s, bar, "Right", lambda v, lo, hi: lo + 1)
    wait_for_frame(s, bar, "End", lambda v, lo, hi: hi)
    s.screenshot("time-bar-focused")
    if focused_control(s).getRoleName() != "slider":
        raise Failure("the time bar's keys moved the focus away (see %s)" % s.screenshot("time-bar-keys"))
    s.key("Tab")
    s.sync()
    view = focused_control(s)
    if view is None or view.getRoleName() != "canvas" or view.name != "Camera":
        found = None if view is None else (view.getRoleName(), view.name)
        raise Failure("Tab from the time bar reached %r, not the camera view (see %s)" % (found, s.screenshot("after-bar")))
    s.screenshot("camera-view-focused")
    # Reached by Tab alone, the camera view opens its menu by Shift+F10;
    # Escape closes it and gives the keyboard back to the view.
    s.key("shift+F10")
    wait_selected(s, None, "Shift+F10 on the camera view reached by Tab to open its menu")
    s.key("Escape")
    for _ in deadline_loop(20, "Escape to close the camera view's menu"):
        if popup_items(s)[0] is None:
            break
        s.settle(0.2)
    view = focused_control(s)
    if view is None or view.getRoleName() != "canvas":
        raise Failure("after its menu the camera view lost the keyboard (see %s)" % s.screenshot("after-menu"))
    s.key("Tab")
    s.sync()
    onward = focused_control(s)
    if onward is not None and onward.getRoleName() == "canvas" and onward.name == "Camera":
        raise Failure("Tab stayed on the camera view (see %s)" % s.screenshot("camera-view-tab"))


def three_d_views_by_tab(s):
    """The 3-D room, reached on the room bar by End and Left, shows its
    perspective and orthographic views, each reached by Tab as a canvas
    named as the layout names it; Tab leaves the last."""
    tab_to(s, "page tab list", "Rooms")
    s.key("End")
    wait_for_room(s, "Lights")
    s.key("Left")
    wait_for_room(s, "3-D")
    tab_to(s, "canvas", "Perspective")
    tab_to(s, "canvas", "Top")
    tab_to(s, "canvas", "Front")
    s.screenshot("front-view-focused")
    s.key("Tab")
    s.sync()
    onward = focused_control(s)
    if onward is not None and onward.getRoleName() == "canvas" and onward.name == "Front":
        raise Failure("Tab stayed on the Front view (see %s)" % s.screenshot("front-view-tab"))


def open_menu_by_key(s, keys, title):
    """Keys that open a menu of the bar: the one titled `title` shows."""
    s.key(*keys)
    for _ in deadline_loop(10, "%s to open the %s menu" % (" ".join(keys), title)):
        item = s.find(lambda a: a.getRoleName() == "menu" and a.name == title, seconds=5, what="the %s menu" % title)
        if item.getState().contains(pyatspi.STATE_SELECTED) or item.getState().contains(pyatspi.STATE_EXPANDED):
            return
        s.settle(0.2)


def solve_error(s):
    """The solve's error as the solver panel reads it ("0.39 hpix"), or None
    while none shows."""
    label = find_in(s.application(), lambda a: a.getRoleName() == "label" and showing(a) and
                    a.name.endswith(" hpix"))
    return None if label is None else label.name


def children(a):
    return [a.getChildAtIndex(i) for i in range(a.childCount)]


def room_tabs(s):
    """The room bar's tabs as a reader finds them: (name, selected) each."""
    bar = s.find(lambda a: a.getRoleName() == "page tab list" and a.name == "Rooms", seconds=20,
                 what="the room bar")
    return [(t.name, t.getState().contains(pyatspi.STATE_SELECTED)) for t in children(bar)
            if t.getRoleName() == "page tab"]


def current_room(s):
    tabs = room_tabs(s)
    chosen = [name for name, selected in tabs if selected]
    if len(tabs) < 5 or len(chosen) != 1:
        raise Failure("the room bar reads %r" % tabs)
    return chosen[0]


def wait_for_room(s, name):
    for _ in deadline_loop(20, "the %s room to be the current page tab" % name):
        if current_room(s) == name:
            return
        s.settle(0.3)


def answer_by_return_until_chooser(s):
    """The questions File > New asks before its chooser, each answered by
    Return (its default); the chooser."""
    chooser = steps.answer_until_chooser(s, lambda: s.key("Return"), pause=0.3)
    if chooser is None:
        raise Failure("questions kept coming before the file chooser")
    return chooser


def auto_by_keys(s):
    """The Summary panel's AUTO reached by Tab and pressed by Space; its
    questions (a coordinate system after the solve) are answered by Return,
    their default, until the solver panel, which AUTO shows at its end,
    reads the solve's error."""
    tab_to(s, "push button", "AUTO")
    s.screenshot("auto-focused")
    s.key("space")
    for _ in deadline_loop(300, "AUTO to track and solve"):
        s.check_alive()
        if s.answer_autosave(seconds=0.2):
            continue
        question = find_in(s.application(), lambda a: a.getRoleName() == "alert" and showing(a))
        if question is not None:
            s.screenshot("auto-question")
            s.key("Return")
            s.settle(1)
            continue
        if solve_error(s) and not s.windows(steps.SOLVER_DIALOG) and steps.main_window_sensitive(s):
            break
        s.settle(1)
    # Under a locale that writes "0,39" the panel shows the error so.
    error = float(solve_error(s).split()[0].replace(",", "."))
    if not 0 < error < 2:
        raise Failure("AUTO's solve has an error of %g pixels (see %s)" % (error, s.screenshot("solve-error")))


def run(s):
    field = shots.make_field_sequence(os.path.join(s.files, "field"))
    scene = os.path.join(s.files, "keys.qmf")
    s.start()
    steps.answer_terms(s, how="return")
    steps.answer_language(s, how="return")
    steps.main_window(s)

    open_menu_by_key(s, ["alt+w"], "Window")
    s.key("Escape")
    s.settle(0.5)
    open_menu_by_key(s, ["F10"], "File")
    s.key("Return")  # File's first item: New
    chooser = answer_by_return_until_chooser(s)
    s.settle(0.3)
    steps.type_path(s, chooser, field, "ctrl+l")
    s.key("Return")
    s.find(lambda a: a.getRoleName() == "frame" and a.name.startswith(field) and "Settings" in a.name,
           seconds=30, what="the shot settings")
    s.settle(0.5)
    s.key("Return")
    steps.main_window(s, contains=os.path.basename(field))
    s.settle(1)

    s.find(lambda a: a.getRoleName() == "label" and a.name == NOT_SOLVED and showing(a), seconds=10,
           what="the Summary panel's solve result")
    auto_by_keys(s)
    s.screenshot("solved")

    s.key("ctrl+s")
    chooser = s.find(lambda a: a.getRoleName() == "file chooser", seconds=30, what="the save chooser")
    s.settle(0.3)
    steps.type_path(s, chooser, scene, "ctrl+a")
    s.key("Return")
    steps.wait_until(s, lambda: os.path.exists(scene), 30, "the scene file %s" % scene)
    steps.main_window(s, contains="keys")

    # As a screen reader reads them: the room bar's rooms as page tabs with
    # the current one (AUTO ends in the Solver room) selected, the room bar
    # reached by Tab and its arrows moving to the Roto Masking room, whose
    # panel's list gives its rows.
    if current_room(s) != "Solver":
        raise Failure("after AUTO the room bar reads %r as current" % current_room(s))
    tab_to(s, "page tab list", "Rooms")
    s.key("Home")
    wait_for_room(s, "Summary")
    s.key("Right")
    wait_for_room(s, "Roto Masking")
    rows = None
    for _ in deadline_loop(20, "the roto panel's list to give its rows"):
        lists = [a for a in find_all(s.application(), lambda a: a.getRoleName() == "list")]
        rows = [[(r.getRoleName(), r.name) for r in children(a)] for a in lists]
        if any(any(role == "list item" and "Camera01" in name for role, name in found) for found in rows):
            break
        s.settle(0.5)
    # The Roto Masking room shows the camera view (the Solver room's view
    # area holds the solver's output alone).
    time_bar_and_camera_view_by_tab(s)
    three_d_views_by_tab(s)

    # The trackers AUTO made, read as the hierarchy view's rows.
    s.menu("Window", "Floating Hierarchy View")
    for _ in deadline_loop(20, "the hierarchy view to give its trackers as rows"):
        view = find_in(s.application(), lambda a: a.getRoleName() == "list" and a.name == "Hierarchy")
        names = [r.name for r in children(view)] if view is not None else []
        trackers = [n for n in names if n.startswith("#")]
        if "Trackers" in names and len(trackers) >= 10 and any(n.startswith("Camera01") for n in names):
            break
        s.settle(0.5)
    steps.quit_program(s)
