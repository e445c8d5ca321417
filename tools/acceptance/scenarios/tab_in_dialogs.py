"""Tab and Shift+Tab move the keyboard through a dialog's controls, whether
native or drawn by the program: in Edit > Edit Preferences, Edit Scene
Settings and Edit Keyboard Map each Tab moves the focus to another control
until the walk comes round to where it began, Shift+Tab walks the same
controls back, and in Preferences letters typed after the Tabs that reach
the search field land in it."""

import pyatspi

import steps
from qmacc import Failure, find_in
from scenarios.quit_in_dialogs import DIALOGS

MOST_STOPS = 60  # more Tabs than any of these dialogs has controls


def focused(frame):
    return find_in(frame, lambda a: a.getState().contains(pyatspi.STATE_FOCUSED))


def where(a):
    """What a reader says of the focused control, and where it lies."""
    if a is None:
        return None
    x, y, w, h = a.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (a.getRoleName(), a.name, x, y)


def focus_after(s, frame, key, before):
    """The focused control once `key` has moved it off `before`."""
    s.key(key)
    for _ in range(40):
        now = where(focused(frame))
        if now is not None and now != before:
            return now
        s.settle(0.1)
    raise Failure("%s left the focus on %r (see %s)" % (key, before, s.screenshot("tab-stays")))


def walk(s, frame, key, start):
    """The controls Tab (or Shift+Tab) visits from `start` until it comes
    back to it."""
    seen = [start]
    for _ in range(MOST_STOPS):
        now = focus_after(s, frame, key, seen[-1])
        if now == start:
            return seen
        if now in seen:
            raise Failure("%s went round %r without coming back to %r" % (key, seen, start))
        seen.append(now)
    raise Failure("%s never came back to %r after %d keys" % (key, start, MOST_STOPS))


def run(s):
    steps.first_start(s)
    for path, title in DIALOGS:
        s.menu(*path)
        frame = s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == title, seconds=30,
                       what="the %s dialog" % title)
        s.settle(0.5)
        start = where(focused(frame))
        if start is None:
            raise Failure("no control of %s has the keyboard when it opens" % title)
        forward = walk(s, frame, "Tab", start)
        if len(forward) < 3:
            raise Failure("Tab visits only %r in %s" % (forward, title))
        back = walk(s, frame, "shift+Tab", start)
        if back != [start] + forward[:0:-1]:
            raise Failure("Shift+Tab in %s visits %r, Tab %r" % (title, back, forward))
        if title == "Preferences":
            # The search field, a native one, is reached by Tabs alone.
            for _ in range(forward.index(next(f for f in forward if f[0] == "text"))):
                focus_after(s, frame, "Tab", where(focused(frame)))
            s.type_text("sensor")
            field = focused(frame)
            # The keys reach the program through the X server, the reading
            # through the bus: on a loaded machine the last letters can still
            # be on their way when the bus answers.
            for _ in range(100):
                text = field.queryText().getText(0, -1)
                if "sensor" in text or not "sensor".startswith(text):
                    break
                s.settle(0.1)
            if "sensor" not in text:
                raise Failure("letters typed after the Tabs went elsewhere: the field reads %r" % text)
        s.key("Escape")
        s.wait_no_window(title)
    steps.quit_program(s)
