"""A screen reader as a process of its own, as one started for a task and
closed after it: it listens to every event of the programs on the
accessibility bus and reads each one's source, does its task, and listens on
until the stop file shows or its deadline passes.

    reader.py STOPFILE SECONDS TASK ARGS...

Tasks: menu NAME... (the menus along the path opened with the pointer and
the last item clicked), press TITLE BUTTON (the push button of the alert
titled TITLE pressed by its click action), mirror (every program's tree
taken from its bridge's cache). Exits 1, saying why, when the task fails."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

import qmacc  # noqa: E402
import steps  # noqa: E402
from qmacc import Failure, extents, find_in  # noqa: E402
from scenarios.accessible_dialog_read import cached_items  # noqa: E402

qmacc.pyatspi = pyatspi


def heard(event):
    """What a reader does with an event: reads its source."""
    try:
        event.source.getRoleName()
        event.source.name
        event.source.getState().getStates()
    except Exception:
        pass


def listen_until(stop, end):
    context = GLib.MainContext.default()
    while time.monotonic() < end and not os.path.exists(stop):
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def program():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "quillmere":
            return app
    raise Failure("the program is not on the accessibility bus")


def wait_for(root, predicate, what, seconds=30):
    for _ in qmacc.deadline_loop(seconds, what):
        hit = find_in(root, predicate)
        if hit is not None:
            return hit


def click(element):
    x, y, w, h = extents(element)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "sleep", "0.1", "click", "1"],
                   timeout=20, check=True)


def open_menu(path):
    here = program()
    for name in path:
        item = wait_for(here, lambda a, n=name: a.name == n and a.getRoleName() in ("menu", "menu item"),
                        "menu item %r" % name, 20)
        click(item)
        here = item


def press(title, button):
    alert = wait_for(program(), lambda a: a.getRoleName() == "alert" and a.name == title, "the alert %r" % title)
    steps.press_by_action(alert, button)


def main():
    stop, seconds, task, args = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4:]
    end = time.monotonic() + seconds
    for kind in ("object:", "window:", "focus:"):
        pyatspi.Registry.registerEventListener(heard, kind)
    try:
        if task == "menu":
            open_menu(args)
        elif task == "press":
            press(args[0], args[1])
        elif task == "mirror":
            print("reader: %d elements in the caches" % cached_items())
        else:
            raise Failure("no task %r" % task)
    except Exception as e:
        print("reader: %s %s failed: %s" % (task, " ".join(args), e))
        return 1
    listen_until(stop, end)
    return 0


if __name__ == "__main__":
    sys.exit(main())
