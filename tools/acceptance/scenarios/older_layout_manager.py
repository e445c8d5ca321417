"""On the older build, Window > Viewport Layout Manager with an empty user
folder starts from the layouts the view area is built from; "Save All"
writes them to the user's "layout14.ini"; a click on the canvas picks a
pane, "Split Vert." splits it, and after a second "Save All" the file's
current layout holds one pane more. OK shows it in the view area.
A layout duplicated and taken with OK (which "Save All" shows in the list;
the user's file is then put back as it was) goes with a new scene (File >
New), which reloads the user's file: "Save All" then writes the file as it
was. Duplicated again after the scene was saved, it goes again when File >
Open brings that scene back with its own layouts."""

import os

import shots
import steps
from qmacc import Failure, extents

TITLE = "Viewport Layout Manager"
NAME_PROMPT = "Set Layout Name"


def layouts(path):
    """{name: pane count} of a layout file."""
    out, name = {}, None
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith("    "):
                out[name] += 1
            elif line.strip():
                name = line.rstrip("\n").split(" ", 1)[1]
                out[name] = 0
    return out


def save_all(s):
    s.press_button("Save All")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=30, what="the Save All question")
    s.settle(0.2)
    s.click_element(s.find_named("push button", "Yes", root=alert))
    s.settle(0.5)


def open_manager(s):
    s.menu("Window", "Viewport Layout Manager")
    dialog = s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == TITLE, seconds=30,
                    what="the layout manager")
    s.settle(0.5)
    return dialog


def close_manager(s, dialog, button="OK"):
    s.click_element(s.find_named("push button", button, root=dialog))
    s.wait_no_window(TITLE)
    s.settle(0.5)


def duplicate_unsaved(s, path, shot):
    """Duplicate, its name prompt answered OK, the manager closed with OK:
    the list holds a layout that "Save All" shows and the user's file, put
    back as it was, does not."""
    with open(path) as f:
        text = f.read()
    dialog = open_manager(s)
    s.press_button("Duplicate")
    prompt = s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == NAME_PROMPT, seconds=30,
                    what="the layout name prompt")
    s.settle(0.3)
    s.click_element(s.find_named("push button", "OK", root=prompt))
    s.wait_no_window(NAME_PROMPT)
    s.settle(0.3)
    s.screenshot(shot)
    close_manager(s, dialog)
    held = saved_by_manager(s, path, "with the duplicate")
    if len(copies(held)) != 1:
        raise Failure("the duplicated layout is not in the manager's list: %r" % held)
    with open(path, "w") as f:
        f.write(text)


def saved_by_manager(s, path, what):
    """The layouts "Save All" writes from the manager's list, which is left
    with Cancel."""
    dialog = open_manager(s)
    os.remove(path)
    save_all(s)
    steps.wait_until(s, lambda: os.path.exists(path), 30, "the user's layout file " + what)
    close_manager(s, dialog, "Cancel")
    return layouts(path)


def copies(names):
    return [n for n in names if n.endswith(" Copy")]


def open_scene(s, path):
    """File > Open, the changed scene not saved first."""
    s.menu("File", "Open")
    steps.answer_no_until_chooser(s)
    steps.choose_file(s, path)
    steps.main_window(s, contains=os.path.splitext(os.path.basename(path))[0])


def after_new_and_open(s, path, saved):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    duplicate_unsaved(s, path, "duplicated")
    steps.new_scene_with_shot(s, first)
    s.settle(1.0)
    now = saved_by_manager(s, path, "after File > New")
    if now != saved:
        raise Failure("after File > New the manager's list is %r, not the user's file %r" % (now, saved))
    scene = os.path.join(s.files, "kept.qmf")
    steps.save_scene_as(s, scene)
    duplicate_unsaved(s, path, "duplicated-again")
    open_scene(s, scene)
    s.settle(1.0)
    now = saved_by_manager(s, path, "after File > Open")
    if not now or copies(now):
        raise Failure("after File > Open the manager's list is %r, not the opened scene's own" % now)


def run(s):
    steps.empty_shot_presets(s)
    steps.first_start(s)
    dialog = open_manager(s)
    s.screenshot("manager")
    path = os.path.join(s.user, "layout14.ini")
    save_all(s)
    steps.wait_until(s, lambda: os.path.exists(path), 30, "the user's layout file")
    before = layouts(path)
    if not before:
        raise Failure("the manager saved no layouts")
    # The canvas lies below the Delete Layout button (dialog units: the
    # button 53 x 14 at 105, 22; the canvas 204 x 150 at 7, 42).
    bx, by, bw, bh = extents(s.find_named("push button", "Delete Layout", root=dialog))
    sx, sy = bw / 53.0, bh / 14.0
    s.click(bx + (7 + 10 - 105) * sx, by + (42 + 10 - 22) * sy)
    s.settle(0.3)
    s.press_button("Split Vert.")
    s.settle(0.3)
    s.screenshot("manager-split")
    os.remove(path)
    save_all(s)
    steps.wait_until(s, lambda: os.path.exists(path), 30, "the user's layout file again")
    after = layouts(path)
    grown = [n for n in after if n in before and after[n] == before[n] + 1]
    if len(grown) != 1 or set(after) != set(before):
        raise Failure("the layouts went from %r to %r" % (before, after))
    s.click_element(s.find_named("push button", "OK", root=dialog))
    s.wait_no_window(TITLE)
    s.settle(1.0)
    s.screenshot("view-area")
    after_new_and_open(s, path, after)
    s.screenshot("opened")
    steps.quit_program(s)
