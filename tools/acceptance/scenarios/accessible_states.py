"""A screen reader hears whether the program's own check boxes are ticked:
the Summary panel's "Run auto-place" reads checked as it shows at a first
start, and Preferences' "Translate menus" reads what it shows, flips with a
click and back with another (Cancel then keeps the preference); the search
that matches nothing answers with an alert that a reader names by its
title, "Preferences"."""

import pyatspi

import steps
from qmacc import Failure, deadline_loop, extents, find_all, showing

TITLE = "Preferences"


def checked(a):
    return a.getState().contains(pyatspi.STATE_CHECKED)


def check_box(s, name, root=None):
    return s.find_named("check box", name, root=root, seconds=30)


def comes_to(s, box, want, what):
    for _ in deadline_loop(10, "%s to read %s" % (what, "checked" if want else "clear")):
        s.check_alive()
        if checked(box) == want:
            return


def run(s):
    steps.first_start(s)
    place = check_box(s, "Run auto-place", steps.main_element(s))
    if not checked(place):
        raise Failure("\"Run auto-place\" shows ticked but reads clear (see %s)" % s.screenshot("auto-place"))
    if not place.getState().contains(pyatspi.STATE_CHECKABLE):
        raise Failure("\"Run auto-place\" does not read as a box that can be ticked")

    s.menu("Edit", "Edit Preferences")
    frame = s.find(lambda a: a.getRoleName() == "frame" and a.name == TITLE, seconds=30,
                   what="the Preferences dialog")
    s.settle(0.5)
    box = check_box(s, "Translate menus", frame)
    before = checked(box)
    s.click_element(box)
    comes_to(s, box, not before, "\"Translate menus\" after a click")
    s.click_element(box)
    comes_to(s, box, before, "\"Translate menus\" after a second click")

    field = min((a for a in find_all(frame, lambda a: a.getRoleName() == "text")),
                key=lambda a: (extents(a)[1], extents(a)[0]))
    s.click_element(field)
    s.type_text("qqzzxq")
    s.press_button("Search")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=20, what="the search's answer")
    if alert.name != TITLE:
        raise Failure("the search's alert is named %r over the bus, its title %r" % (alert.name, TITLE))
    s.settle(0.2)
    s.click_element(s.find_named("push button", "OK", root=alert))
    for _ in deadline_loop(20, "the search's alert to close"):
        s.check_alive()
        if not showing(alert):
            break
    s.press_button("Cancel")
    s.wait_no_window(TITLE)
    steps.quit_program(s)
