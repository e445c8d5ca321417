"""The menu crawl: every item of the menu bar chosen once, as a person would,
with a scene open (a shot, saved, so the File menu lists a recent file).

After each choice the crawl waits for the program to settle and then closes
whatever the item opened: a dialog or question by Escape (it fails when one
stays), any other new window by the window manager's close. An item that
ends the program (Quit, Exit) is followed by a fresh start on the saved
scene. It fails on a crash, an assertion report, a hang (a step past its
deadline), a dialog Escape does not close, or an end with a failure status.

The items are read from the running program's menus on the accessibility
bus, so a new item is walked without a change here. The menu bar is split
over several scenarios (scenarios/menu_crawl_*.py), each on its own display,
so CTest runs them side by side."""

import os
import time

import qmacc
import shots
import steps
from qmacc import Failure, deadline_loop, run_tool, showing

ITEM_ROLES = ("menu item", "check menu item", "radio menu item")
DIALOG_ROLES = ("dialog", "alert", "file chooser", "color chooser", "font chooser")
SCENE_NAME = "crawl.qmf"

# Items whose choice leaves nothing to close and no way back by a key: the
# crawl checks that the program survives them and brings its windows back.
HIDES = {("Quillmere", "Hide Quillmere")}


def started_batch_copy(s):
    """Start Batch Processing starts a second copy of the program; a child
    that ended stays listed until the program waits for it."""
    for _ in deadline_loop(15, "the batch copy of the program to start"):
        out = run_tool(["ps", "-o", "comm=", "--ppid", str(s.proc.pid)], env=s.env).stdout
        if "quillmere" in out.split():
            return


# Checks of what an item must have done, beyond surviving it.
CHECKS = {("File", "Batch Processing", "Start Batch Processing"): started_batch_copy}


def enabled(a):
    return a.getState().contains(qmacc.pyatspi.STATE_ENABLED)


def menu_bar(s):
    return s.find(lambda a: a.getRoleName() == "menu bar", s.application(), 30, "the menu bar")


def top_menu(s, name):
    return s.find(lambda a: a.getRoleName() == "menu" and a.name == name, menu_bar(s), 20,
                  "menu %r" % name)


def read_items(menu, path, out, depth=0):
    """Appends (path, enabled) for every command item below `menu`. GTK
    builds a menu's items when the menu is made, so the tree holds them
    whether the menu shows or not."""
    if depth > 6:
        return
    for i in range(menu.childCount):
        child = menu.getChildAtIndex(i)
        if child is None or not child.name:
            continue
        role = child.getRoleName()
        if role == "menu":
            if enabled(child):
                read_items(child, path + [child.name], out, depth + 1)
        elif role in ITEM_ROLES:
            out.append((tuple(path + [child.name]), enabled(child)))


def list_items(s, top):
    """Every command item of the top-level menu `top`, with whether it is
    enabled."""
    items = []
    read_items(top_menu(s, top), [top], items)
    if not items:
        raise Failure("menu %r has no items" % top)
    return items


def close_menus(s):
    for _ in range(4):
        s.key("Escape")
    s.settle(0.2)


def program_windows(s):
    """The program's visible top-level windows by id: title."""
    out = run_tool(["xdotool", "search", "--onlyvisible", "--pid", str(s.proc.pid)], env=s.env).stdout
    found = {}
    for w in out.split():
        name = run_tool(["xdotool", "getwindowname", w], env=s.env).stdout.strip()
        try:
            x, y, width, height = s.geometry(int(w))
        except (KeyError, ValueError):
            continue  # gone meanwhile
        # GTK's own helper windows and the menus' popups are not windows a
        # person closes.
        if width > 16 and height > 16 and name not in ("quillmere", ""):
            found[int(w)] = name
    return found


def accessible_role(s, title):
    """The role of the showing top-level element of that title, or ''."""
    app = s.application()
    for i in range(app.childCount):
        a = app.getChildAtIndex(i)
        if a is not None and a.name == title and showing(a):
            return a.getRoleName()
    return ""


def main_window_disabled(s):
    """True while a modal dialog holds the main window."""
    main = steps.main_frame(s)
    return main is not None and not main.getState().contains(qmacc.pyatspi.STATE_SENSITIVE)


def close_window(s, window, title, item):
    """Escape closes a dialog (a window of a dialog's role, or one that
    holds the main window while it shows); other windows close by the
    window manager."""
    role = accessible_role(s, title)
    dialog = role in DIALOG_ROLES or main_window_disabled(s)
    if dialog and role not in DIALOG_ROLES:
        role = "dialog"
    for attempt in range(3):
        s.activate(window)
        s.key("Escape" if dialog or attempt == 0 else "alt+F4")
        # Under load a floating window took more than 2 s to close.
        for _ in range(50):
            time.sleep(0.1)
            s.check_alive()
            if window not in program_windows(s):
                return True
    if dialog:
        raise Failure("%s: the %s %r does not close by Escape" % (" > ".join(item), role, title))
    # A window that stays is reported and left open; the crawl goes on.
    print("note: %s: the window %r does not close by the window manager" % (" > ".join(item), title))
    return False


def reach_main(s, item):
    """Until the main window shows without a question or dialog: those of
    the start get Escape."""
    for _ in deadline_loop(90, "the main window after %s" % " > ".join(item)):
        s.check_alive()
        if not s.running():
            raise Failure("the program ended while starting again")
        shown = program_windows(s)
        # The saved scene brings its floating camera view back with it.
        others = {w: t for w, t in shown.items() if not steps.is_main_title(t) and t not in ("Quillmere", "Camera View")}
        if any(steps.is_main_title(t) for t in shown.values()) and not others:
            return
        for w, t in others.items():
            s.activate(w)
            s.key("Escape")
        time.sleep(0.5)


def prepare(s):
    """A first start, a scene with a shot and a tracker made by a click,
    saved: returns the scene's path."""
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    steps.create_tracker_by_click(s, box)
    steps.check_tracker_at(s, box, 0)
    scene = os.path.join(s.files, SCENE_NAME)
    s.menu("File", "Save As")
    s.find(lambda a: a.getRoleName() == "file chooser", seconds=30, what="the save chooser")
    s.settle(0.3)
    s.key("ctrl+a")
    s.type_text(scene)
    s.key("Return")
    for _ in deadline_loop(30, "the scene to be saved"):
        s.check_alive()
        if os.path.exists(scene):
            break
    s.settle(0.5)
    return scene


def choose(s, path, tidy):
    """Clicks the item along `path`; False when it is greyed by now. A click
    that lands while a menu is still closing, or a question that comes on
    its own while the menus open, leaves the path unfinished: the menus are
    closed, tidy() closes what came, and the path is taken again, at most
    twice more."""
    for attempt in range(3):
        try:
            s.menu(*path)
            return True
        except Failure as e:
            if "is disabled" in str(e):
                close_menus(s)
                return False
            if attempt == 2 or not s.running():
                raise
            close_menus(s)
            tidy()
    return True


def run(s, tops, part=(0, 1)):
    """Walks the items of the top-level menus `tops`; `part` (k, n) takes
    the k-th of n equal slices of them."""
    scene = prepare(s)
    main = {w for w, t in program_windows(s).items()}
    items = []
    for top in tops:
        items += list_items(s, top)
    k, n = part
    items = items[k * len(items) // n:(k + 1) * len(items) // n]
    chosen = greyed = restarts = 0
    for path, is_enabled in items:
        if not is_enabled:
            greyed += 1
            continue
        # Questions that come on their own (the auto-save question's timer)
        # are closed before the next choice, as they would block it.
        main = close_new_windows(s, main, ("before",) + path)
        if not choose(s, path, lambda: close_new_windows(s, main, ("before",) + path)):
            greyed += 1
            continue
        chosen += 1
        s.settle(0.8)
        if path in CHECKS:
            CHECKS[path](s)
        if path in HIDES:
            for w in program_windows_all(s):
                run_tool(["xdotool", "windowmap", str(w)], env=s.env)
            s.settle(0.5)
        if not s.running():
            code = s.wait_exit(5)
            if code != 0:
                raise Failure("%s: the program ended with status %d" % (" > ".join(path), code))
            restarts += 1
            s.start(scene)
            reach_main(s, path)
            main = set(program_windows(s))
            continue
        main = close_new_windows(s, main, path)
    print("crawl of %s part %d/%d: %d items chosen, %d greyed, %d restarts" %
          ("/".join(tops), k + 1, n, chosen, greyed, restarts))
    if chosen == 0:
        raise Failure("no item of %s was chosen" % "/".join(tops))


def close_new_windows(s, known, item):
    """Closes the windows that showed since `known` was taken, again until
    none is left (a question may come while another window closes);
    answers `known` with the windows that stayed open."""
    left = set(known)
    for _ in range(6):
        new = {w: t for w, t in program_windows(s).items() if w not in left and not steps.is_main_title(t)}
        if not new:
            break
        for w, title in sorted(new.items()):
            if not close_window(s, w, title, item):
                left.add(w)
    return left | {w for w, t in program_windows(s).items() if steps.is_main_title(t)}


def program_windows_all(s):
    out = run_tool(["xdotool", "search", "--pid", str(s.proc.pid)], env=s.env).stdout
    return [int(w) for w in out.split()]
